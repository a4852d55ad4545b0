// The game's console: the last lines of its output, as plain text.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useAppState } from '../../../app/context';
import { Card } from '../../../kit/controls';

export function ConsoleCard() {
  const s = useAppState();
  const box = useRef<HTMLPreElement>(null);
  // Follows the newest line while the player is at the bottom; leaves the view alone once they scrolled up.
  const pinned = useRef(true);
  const text = s.gameLog.join('\n');
  useLayoutEffect(() => {
    const el = box.current;
    if (el && pinned.current) el.scrollTop = el.scrollHeight;
  }, [text]);
  return (
    <Card class="vh-console-card">
      <h3 class="vh-card-title">Консоль клиента</h3>
      {s.gameLog.length === 0 ? (
        <p class="vh-text-secondary vh-console-card__empty">Логи появятся после запуска игры.</p>
      ) : (
        <pre
          ref={box}
          class="vh-console"
          onScroll={(e) => {
            const el = e.currentTarget;
            pinned.current = el.scrollHeight - el.scrollTop - el.clientHeight < 8;
          }}
        >
          {text}
        </pre>
      )}
    </Card>
  );
}
