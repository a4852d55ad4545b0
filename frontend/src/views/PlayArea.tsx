import { useRef } from 'preact/hooks';
import { useAppState, useLauncher } from '../app/context';
import { remedyLabel } from '../lib/rules';
import type { CrashReport } from '../lib/types';
import { Button, Card, IconButton, ProgressBar } from '../kit/controls';
import { IconCopy, IconErrorCircle, IconFolder, IconPlay, IconStop } from '../kit/icons';
import { Collapse } from '../kit/motion';

export function PlayArea() {
  const s = useAppState();
  const l = useLauncher();
  const label = s.gameRunning ? 'Игра запущена' : s.launching ? 'Подготовка...' : 'Играть';
  const progress = s.launchProgress;
  // The card keeps its last report while it closes.
  const lastReport = useRef<CrashReport | null>(null);
  if (s.crashReport) lastReport.current = s.crashReport;
  return (
    <div class="vh-play">
      <div class={s.gameRunning ? 'vh-play__buttons vh-play__buttons--running' : 'vh-play__buttons'}>
        <Button
          class="vh-play__main"
          stretched
          loading={s.launching}
          disabled={s.gameRunning}
          before={<IconPlay size={20} />}
          onClick={(e) => {
            // The stop button gives way to this one under the pointer: the second press of a double-click on
            // «Закрыть» lands here and must not start the game again.
            if (e.detail > 1) return;
            void l.handlePlay();
          }}
        >
          {label}
        </Button>
        <div class="vh-play__stop-slot">
          {s.gameRunning ? (
            <Button
              class="vh-play__stop"
              mode="negative"
              loading={s.stopping}
              before={<IconStop size={16} />}
              onClick={() => void l.handleStop()}
            >
              Закрыть
            </Button>
          ) : null}
        </div>
      </div>
      <Collapse open={progress !== null} speed="028" gap="top10">
        {progress ? (
          <div class="vh-play__progress">
            <ProgressBar percent={progress.percent} label={progress.phase} />
            <div class="vh-play__progress-row">
              <span class="vh-play__phase">{progress.phase}</span>
              <span class="vh-play__percent">{`${progress.percent}%`}</span>
            </div>
          </div>
        ) : null}
      </Collapse>
      <Collapse open={s.crashReport !== null && !s.gameRunning} speed="024" gap="top10">
        {lastReport.current ? <CrashCard report={lastReport.current} /> : null}
      </Collapse>
    </div>
  );
}

function CrashCard(props: { report: CrashReport }) {
  const s = useAppState();
  const l = useLauncher();
  const r = props.report;
  const title = r.title || `Игра завершилась с ошибкой (код ${r.code})`;
  const remedy = r.actionKind ? remedyLabel(r.actionKind, s.settings.ramMb, s.systemRamMb) : null;
  return (
    <div class="vh-crash" role="alert">
      <div class="vh-crash__head">
        <IconErrorCircle size={20} class="vh-crash__icon" />
        <h3 class="vh-crash__title">{title}</h3>
        <IconButton label="Скрыть отчёт" class="vh-icon-button--flat vh-crash__close" onClick={() => l.dismissCrash()}>
          <span aria-hidden="true" class="vh-crash__x">×</span>
        </IconButton>
      </div>
      <div class="vh-crash__badges">
        <span class="vh-badge vh-badge--red">{`Код ${r.code}`}</span>
        {r.culprit ? <span class="vh-badge vh-badge--gold">{r.culprit}</span> : null}
        <span class="vh-crash__source">{r.source}</span>
      </div>
      {r.hint ? <p class="vh-crash__hint">{r.hint}</p> : null}
      {remedy ? (
        <Button stretched onClick={() => void l.applyCrashRemedy()}>
          {remedy}
        </Button>
      ) : null}
      {r.tail ? <pre class="vh-crash__tail">{r.tail}</pre> : null}
      <div class="vh-stack-8">
        <Button stretched mode="secondary" size="m" before={<IconCopy size={18} />} onClick={() => void l.copyCrashReport()}>
          Скопировать лог для поддержки
        </Button>
        <Button stretched mode="secondary" size="m" before={<IconFolder size={18} />} onClick={() => void l.openCrashReportsDir()}>
          Открыть папку крашей
        </Button>
      </div>
    </div>
  );
}

export function UpdateCard() {
  const s = useAppState();
  const l = useLauncher();
  const u = s.availableUpdate;
  const offered = u !== null && u.available === true;
  // A new version replaces the card with a fresh entrance; closing keeps the last one until it has shrunk.
  const key = useRef('');
  if (offered) key.current = String(u?.version ?? '');
  return (
    <Collapse open={offered} speed="036" zoom key={key.current}>
      {u ? (
        <Card class="vh-update">
          <div class="vh-update__head">
            <div class="vh-update__text">
              <h3 class="vh-card-title">{`Доступно обновление ${String(u.version ?? '')}`}</h3>
              {u.notes ? <p class="vh-text-secondary vh-update__notes">{String(u.notes)}</p> : null}
            </div>
            <Button size="m" loading={s.updateInstalling} onClick={() => void l.startUpdateInstall()}>
              Обновить
            </Button>
          </div>
          <Collapse open={s.updateProgress !== null} speed="024" gap="top10">
            {s.updateProgress ? <UpdateProgress percent={s.updateProgress.percent} /> : null}
          </Collapse>
        </Card>
      ) : null}
    </Collapse>
  );
}

/** The download of an update: its bar and "Загрузка обновления..." with the percentage. */
export function UpdateProgress(props: { percent: number; class?: string }) {
  return (
    <div class={props.class ?? 'vh-update__progress'}>
      <ProgressBar percent={props.percent} label="Загрузка обновления..." />
      <div class="vh-play__progress-row">
        <span>Загрузка обновления...</span>
        <span>{`${props.percent}%`}</span>
      </div>
    </div>
  );
}
