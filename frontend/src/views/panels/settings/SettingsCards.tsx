// The settings' other cards: switches, version and update, cloud backup, diagnostics, sign-out.
import { useAppState, useLauncher } from '../../../app/context';
import { formatRelativeTime } from '../../../lib/format';
import { asRecord } from '../../../lib/record';
import type { LauncherSettings } from '../../../lib/types';
import { Button, Card } from '../../../kit/controls';
import { ToggleRow } from '../../../kit/forms';
import { IconDoorOut, IconRefresh } from '../../../kit/icons';
import { UpdateProgress } from '../../PlayArea';

type Switchable = 'autoConnect' | 'closeOnLaunch' | 'discordRpc' | 'notifyPlayerJoin';

const SWITCHES: ReadonlyArray<{ key: Switchable; title: string; subtitle: string; absentOn: boolean }> = [
  {
    key: 'autoConnect',
    title: 'Автоподключение к серверу при запуске',
    subtitle: 'Сразу заходит на Varnholt Brightmoor #1 после загрузки',
    absentOn: false,
  },
  {
    key: 'closeOnLaunch',
    title: 'Скрывать лаунчер во время игры',
    subtitle: 'Прячет окно при запуске и возвращает его после выхода',
    absentOn: true,
  },
  {
    key: 'discordRpc',
    title: 'Показывать статус в Discord',
    subtitle: 'Отображает «Играет на Brightmoor #1» во время игры',
    absentOn: true,
  },
  {
    key: 'notifyPlayerJoin',
    title: 'Уведомлять о заходе игроков',
    subtitle: 'Тихое системное уведомление, когда кто-то заходит на сервер',
    absentOn: true,
  },
];

function isOn(settings: LauncherSettings, key: Switchable, absentOn: boolean): boolean {
  const v = settings[key];
  return v === undefined || v === null ? absentOn : v === true;
}

export function SwitchesCard() {
  const s = useAppState();
  const l = useLauncher();
  return (
    <Card variant="list" class="vh-switches">
      {SWITCHES.map((row) => {
        const on = isOn(s.settings, row.key, row.absentOn);
        return (
          <ToggleRow
            key={row.key}
            title={row.title}
            subtitle={row.subtitle}
            label={row.title}
            on={on}
            onToggle={() => {
              const now = isOn(l.store.get().settings, row.key, row.absentOn);
              void l.saveSettingsPatch({ [row.key]: !now });
            }}
          />
        );
      })}
    </Card>
  );
}

export function VersionCard() {
  const s = useAppState();
  const l = useLauncher();
  const u = s.availableUpdate;
  const status = u
    ? `Доступна версия v${String(u.version ?? '')}`
    : s.updateChecking
      ? 'Проверка обновлений...'
      : s.updateChecked
        ? 'Установлена актуальная версия'
        : 'Автоматическая проверка обновлений';
  return (
    <Card class="vh-version">
      <div class="vh-version__head">
        <div class="vh-version__text">
          <h3 class="vh-card-title">{`Varnholt Launcher v${s.appVersion}`}</h3>
          <p class="vh-text-secondary">{status}</p>
        </div>
        {u ? (
          <Button size="m" loading={s.updateInstalling} onClick={() => void l.startUpdateInstall()}>
            Обновить
          </Button>
        ) : (
          <Button size="m" mode="secondary" loading={s.updateChecking} onClick={() => void l.checkForUpdate(false)}>
            Проверить
          </Button>
        )}
      </div>
      {s.updateProgress ? <UpdateProgress percent={s.updateProgress.percent} class="vh-version__progress" /> : null}
    </Card>
  );
}

interface CloudMeta {
  exists?: unknown;
  updatedAt?: unknown;
  waypointCount?: unknown;
}

export function CloudCard() {
  const s = useAppState();
  const l = useLauncher();
  const meta: CloudMeta = asRecord(s.cloudBackupMeta) ?? {};
  const exists = meta.exists === true;
  const when = formatRelativeTime(meta.updatedAt) || 'сохранён';
  const count = typeof meta.waypointCount === 'number' ? meta.waypointCount : 0;
  const blocked = s.session?.allowed !== true || s.cloudBusy !== null || s.gameRunning;
  return (
    <Card class="vh-cloud">
      <h3 class="vh-card-title">Облачный бэкап меток и настроек</h3>
      <p class="vh-text-secondary">
        {exists
          ? `Последний бэкап: ${when} · меток JourneyMap: ${count}`
          : 'Сохраняет метки JourneyMap и настройки options.txt в ваш аккаунт для переноса на другой ПК'}
      </p>
      <div class="vh-two-buttons">
        <Button size="m" stretched loading={s.cloudBusy === 'save'} disabled={blocked} onClick={() => void l.saveCloudBackup()}>
          Сохранить в облако
        </Button>
        <Button
          size="m"
          mode="secondary"
          stretched
          loading={s.cloudBusy === 'restore'}
          disabled={blocked || !exists}
          onClick={() => void l.restoreCloudBackup()}
        >
          Восстановить
        </Button>
      </div>
    </Card>
  );
}

export function DiagnosticsCard() {
  const s = useAppState();
  const l = useLauncher();
  return (
    <Card class="vh-diagnostics">
      <h3 class="vh-card-title">Диагностика и восстановление</h3>
      <p class="vh-text-secondary">Проверяет SHA-256 всех модов, перекачивает повреждённые файлы и очищает устаревшие кэши.</p>
      <div class="vh-diagnostics__buttons">
        <Button
          size="m"
          mode="secondary"
          class="vh-diagnostics__repair"
          loading={s.repairing}
          disabled={s.gameRunning || s.launching}
          before={<IconRefresh size={17} />}
          onClick={() => void l.runRepair()}
        >
          Починить клиент
        </Button>
        <Button size="m" mode="secondary" onClick={() => void l.openLatestLog()}>
          Открыть лог
        </Button>
      </div>
    </Card>
  );
}

export function SignOutButton() {
  const s = useAppState();
  const l = useLauncher();
  if (!s.session) return null;
  return (
    <Button stretched mode="negative" class="vh-sign-out" before={<IconDoorOut size={18} />} onClick={() => void l.signOut()}>
      Выйти из учётной записи
    </Button>
  );
}
