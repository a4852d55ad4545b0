// The dashboard's second card: who is signed in, their play time and statistics, the skin figure and the skin
// controls.
import { useRef } from 'preact/hooks';
import { useAppState, useLauncher } from '../../app/context';
import { sessionSkinModel } from '../../app/profile';
import { formatPlaytime, formatRelativeTime } from '../../lib/format';
import { asRecord, isNum, numOrZero, text, type Rec } from '../../lib/record';
import { knownTierLabel } from '../../lib/status';
import type { SkinModel } from '../../lib/skin';
import { Button, Card, IconButton, TextInput } from '../../kit/controls';
import { IconFolder, IconTrash, IconUpload } from '../../kit/icons';
import { SkinAvatar } from './SkinAvatar';
import { SkinViewer3D } from './SkinViewer3D';
import '../../styles/profile.css';

/** The tier as a class suffix: only a plain word from the service may name a class. */
function tierClass(tier: string): string {
  return /^[a-z0-9_-]+$/i.test(tier) ? tier : 'player';
}

export function ProfileCard() {
  const s = useAppState();
  if (!s.session) return null;
  const session = s.session as Rec;
  const tier = text(session.tier, 'player');
  const email = text(session.emailMasked);
  const lastSeen = formatRelativeTime(session.lastSeenAt);
  const playtime = session.playtimeSeconds;
  const showPlay = (isNum(playtime) && playtime > 0) || (session.lastSeenAt != null && session.lastSeenAt !== '');
  const stats = asRecord(session.stats);
  return (
    <Card class="vh-profile">
      <div class="vh-profile__head">
        <SkinAvatar url={session.skinUrl} />
        <div class="vh-profile__names">
          <div class="vh-profile__nickname">{text(session.nickname)}</div>
          <div class="vh-profile__id">{`ID ${session.userId == null ? '' : String(session.userId)}` + (email ? ` · ${email}` : '')}</div>
        </div>
        <span class={`vh-tier-badge vh-tier-badge--${tierClass(tier)}`}>{knownTierLabel(tier) ?? 'Игрок'}</span>
      </div>
      {showPlay ? (
        <div class="vh-profile__play">
          {/* The separator ends the first line when the row wraps, never begins the second. */}
          <span class="vh-profile__time">
            {'В игре: '}
            <b>{formatPlaytime(playtime)}</b>
            {lastSeen ? <span class="vh-profile__dot">·</span> : null}
          </span>
          {lastSeen ? <span class="vh-profile__last">{`Последний заход: ${lastSeen}`}</span> : null}
        </div>
      ) : null}
      {stats ? <StatTiles stats={stats} /> : null}
      <SkinViewer3D skinUrl={session.skinUrl} capeUrl={session.capeUrl} model={sessionSkinModel(s.session)} />
      <ImportForm />
      <ModelBar capeShown={text(session.capeUrl) !== ''} />
      <SkinActions hasSkin={text(session.skinUrl) !== ''} />
    </Card>
  );
}

function StatTiles(props: { stats: Rec }) {
  const n = (v: unknown) => String(numOrZero(v));
  const tiles: Array<[string, string]> = [
    [n(props.stats.blocksMined), 'блоков'],
    [`${n(props.stats.distanceKm)} км`, 'пути'],
    [n(props.stats.mobKills), 'мобов'],
    [n(props.stats.deaths), 'смертей'],
  ];
  return (
    <div class="vh-stats">
      {tiles.map(([value, label]) => (
        <div key={label} class="vh-stats__tile">
          <span class="vh-stats__value">{value}</span>
          <span class="vh-stats__label">{label}</span>
        </div>
      ))}
    </div>
  );
}

function ImportForm() {
  const s = useAppState();
  const l = useLauncher();
  return (
    <form
      class="vh-skin-import"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void l.importSkinByNickname();
      }}
    >
      <TextInput value={s.skinImportDraft} placeholder="Ник в Minecraft (Mojang)" maxLength={16} onInput={(v) => l.setSkinImportDraft(v)} />
      <Button type="submit" mode="secondary" loading={s.skinImporting} disabled={s.skinBusy || s.skinImportDraft.trim() === ''}>
        По нику
      </Button>
    </form>
  );
}

function ModelBar(props: { capeShown: boolean }) {
  const s = useAppState();
  const l = useLauncher();
  const model = sessionSkinModel(s.session);
  const option = (value: SkinModel, label: string) => (
    <button
      type="button"
      role="radio"
      aria-checked={model === value}
      class={model === value ? 'vh-model-switch__option vh-model-switch__option--active' : 'vh-model-switch__option'}
      onClick={() => void l.switchSkinModel(value)}
    >
      {label}
    </button>
  );
  return (
    <div class="vh-model-bar">
      <div class="vh-model-bar__text">
        <span class="vh-model-bar__label">Модель скина</span>
        {props.capeShown ? <span class="vh-model-bar__cape">Плащ Varnholt активен</span> : null}
      </div>
      <div class="vh-model-switch" role="radiogroup" aria-label="Модель скина" data-model={model}>
        <span class="vh-model-switch__thumb" aria-hidden="true" />
        {option('default', 'Classic')}
        {option('slim', 'Slim')}
      </div>
    </div>
  );
}

function SkinActions(props: { hasSkin: boolean }) {
  const s = useAppState();
  const l = useLauncher();
  const chooser = useRef<HTMLInputElement>(null);
  const onChosen = async (e: Event) => {
    const input = e.currentTarget as HTMLInputElement;
    const file = input.files?.[0];
    try {
      if (file) await l.uploadSkinFile(file);
    } finally {
      // Cleared, so that choosing the same file again uploads it again.
      input.value = '';
    }
  };
  return (
    <div class="vh-skin-actions">
      <input ref={chooser} class="vh-offscreen" type="file" accept="image/png" tabIndex={-1} aria-hidden="true" onChange={(e) => void onChosen(e)} />
      <Button mode="secondary" size="m" loading={s.skinBusy} before={<IconUpload size={18} />} class="vh-skin-actions__upload" onClick={() => chooser.current?.click()}>
        {props.hasSkin ? 'Скин (PNG)' : 'Загрузить PNG'}
      </Button>
      {props.hasSkin ? (
        <IconButton label="Сбросить скин" disabled={s.skinBusy} class="vh-skin-actions__reset" onClick={() => void l.resetSkin()}>
          <IconTrash size={18} />
        </IconButton>
      ) : null}
      <Button mode="secondary" size="m" before={<IconFolder size={18} />} onClick={() => l.openGameDir()}>
        Папка игры
      </Button>
    </div>
  );
}
