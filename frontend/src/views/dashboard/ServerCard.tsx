// The dashboard's first card: the server, whether it is up, its players and ping, the drawer and the chart.
// Every name and text from the status service is put in as text.
import { useAppState, useLauncher } from '../../app/context';
import { SERVER_HOST } from '../../lib/constants';
import { formatPlaytime, formatRelativeTime } from '../../lib/format';
import { asRecord, isNum, numText, recordList, text, type Rec } from '../../lib/record';
import { MODPACK_TAGS, serverAddress, serverTitle, tierLabel } from '../../lib/status';
import { Card } from '../../kit/controls';
import { Collapse } from '../../kit/motion';
import { OnlineChart } from './OnlineChart';
import { SkinAvatar } from './SkinAvatar';
import '../../styles/dashboard.css';

export function ServerCard() {
  const s = useAppState();
  const l = useLauncher();
  const status = asRecord(s.serverStatus);
  const online = status?.online === true;
  const session = s.session as Rec | null;
  return (
    <Card class="vh-server">
      <div class="vh-server__head">
        <div class="vh-server__names">
          <h2 class="vh-card-title vh-server__title">{serverTitle(status, session)}</h2>
          <div class="vh-server__address">{breakable(serverAddress(session, SERVER_HOST))}</div>
        </div>
        <button
          type="button"
          class={online ? 'vh-status-pill vh-status-pill--online' : 'vh-status-pill'}
          disabled={!online}
          title={online ? 'Показать игроков онлайн' : undefined}
          aria-expanded={online ? s.playersDrawerOpen : undefined}
          onClick={() => l.togglePlayersDrawer()}
        >
          <span class="vh-status-pill__dot" aria-hidden="true" />
          {online && status ? (
            <>
              <span class="vh-status-pill__count">{`${numText(status.playersOnline)}/${numText(status.playersMax)}`}</span>
              {isNum(status.latencyMs) ? (
                <>
                  <span class="vh-status-pill__divider" aria-hidden="true" />
                  <span class="vh-status-pill__ping">{`${status.latencyMs} мс`}</span>
                </>
              ) : null}
            </>
          ) : (
            <span>Офлайн</span>
          )}
        </button>
      </div>
      <Collapse open={s.playersDrawerOpen && online} speed="024" class="vh-players-drawer">
        {status ? <PlayersDrawer status={status} /> : null}
      </Collapse>
      {online && status ? <OnlineChart history={status.history24h} tps={status.tps} players={status.playersOnline} /> : null}
      <div class="vh-tags">
        {MODPACK_TAGS.map((tag) => (
          <span key={tag} class="vh-tag">
            {tag}
          </span>
        ))}
      </div>
    </Card>
  );
}

/** The address a player may have to type: it wraps after a dot or before the port rather than being cut. */
function breakable(address: string) {
  return address.split(/(?<=\.)|(?=:)/).flatMap((part, i) => (i ? [<wbr key={i} />, part] : [part]));
}

function PlayersDrawer(props: { status: Rec }) {
  const l = useLauncher();
  const sample = recordList(props.status.playerSample);
  const top = recordList(props.status.leaderboard).slice(0, 5);
  const warps = recordList(props.status.warps).slice(0, 6);
  const events = recordList(props.status.events).slice(0, 4);
  return (
    <div class="vh-drawer">
      <section class="vh-drawer__section">
        {sample.length > 0 ? (
          <div class="vh-chips">
            {sample.map((p, i) => (
              <PlayerChip key={i} player={p} />
            ))}
          </div>
        ) : (
          <p class="vh-drawer__empty">Сейчас на сервере никого нет</p>
        )}
      </section>
      {top.length > 0 ? (
        <section class="vh-drawer__section">
          <h3 class="vh-drawer__title">Топ по времени в игре</h3>
          {top.map((entry, i) => (
            <button key={i} type="button" class="vh-leader" title="Показать подробную статистику" onClick={() => l.showLeaderStats(entry)}>
              <span class={i === 0 ? 'vh-leader__rank vh-leader__rank--first' : 'vh-leader__rank'}>{`#${i + 1}`}</span>
              <SkinAvatar url={entry.skinUrl} size="sm" />
              <span class="vh-leader__name">{text(entry.name)}</span>
              {entry.online === true ? <span class="vh-online-dot" title="Сейчас в игре" /> : null}
              <span class="vh-leader__time">{formatPlaytime(entry.playtimeSeconds)}</span>
            </button>
          ))}
        </section>
      ) : null}
      {warps.length > 0 ? (
        <section class="vh-drawer__section">
          <h3 class="vh-drawer__title">Публичные варпы</h3>
          {warps.map((warp, i) => (
            <div key={i} class="vh-warp">
              <button type="button" class="vh-warp__command" title="Скопировать команду" onClick={() => void l.copyWarpCommand(text(warp.name))}>
                {`/warp ${text(warp.name)}`}
              </button>
              <span class="vh-warp__text">{text(warp.description, text(warp.ownerName))}</span>
              <button type="button" class="vh-warp__map" onClick={() => l.openWarpMap(warp)}>
                Карта →
              </button>
            </div>
          ))}
        </section>
      ) : null}
      {events.length > 0 ? (
        <section class="vh-drawer__section">
          <h3 class="vh-drawer__title">События мира</h3>
          {events.map((ev, i) => (
            <div key={i} class="vh-event">
              <span class="vh-event__text">
                <b>{text(ev.actorName)}</b>
                {` · ${text(ev.title)}`}
              </span>
              <span class="vh-event__time">{formatRelativeTime(ev.ts)}</span>
            </div>
          ))}
        </section>
      ) : null}
    </div>
  );
}

function PlayerChip(props: { player: Rec }) {
  const tier = text(props.player.tier);
  const known = tier === 'premium' || tier === 'admin' ? tier : 'other';
  return (
    <span class="vh-chip">
      <SkinAvatar url={props.player.skinUrl} size="sm" />
      <span class="vh-chip__name">{text(props.player.name)}</span>
      {tier !== '' && tier !== 'player' ? <span class={`vh-tier-tag vh-tier-tag--${known}`}>{tierLabel(tier)}</span> : null}
    </span>
  );
}
