// The last 24 hours of players and ticks per second, with the point under the pointer marked.
import { useState } from 'preact/hooks';
import { formatClock } from '../../lib/format';
import { isNum } from '../../lib/record';
import { CHART_H, CHART_W, chartAreaPath, chartCoords, chartLinePath, chartPeak, chartPoints, hoverIndex, tpsClass } from '../../lib/status';

export function OnlineChart(props: { history: unknown; tps: unknown; players: unknown }) {
  const [hover, setHover] = useState<number | null>(null);
  const points = chartPoints(props.history, props.tps, props.players, Date.now());
  const coords = chartCoords(points);
  const index = hover === null ? null : Math.min(hover, points.length - 1);
  const marked = index === null ? null : points[index];
  const mark = index === null ? null : coords[index];
  const tps = marked && isNum(marked.tps) ? marked.tps : isNum(props.tps) ? props.tps : null;
  const head = marked ? `${formatClock(marked.ts)} · ${marked.players} игр.` : `Онлайн за 24ч · пик ${chartPeak(points)}`;

  const onMove = (e: PointerEvent) => {
    const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
    if (r.width > 0) setHover(hoverIndex((e.clientX - r.left) / r.width, points.length));
  };
  // The dot is placed through the CSSOM: the page's policy admits no style attributes.
  const placeDot = (el: HTMLSpanElement | null) => {
    if (el && mark) {
      el.style.left = `${(mark.x / CHART_W) * 100}%`;
      el.style.top = `${(mark.y / CHART_H) * 100}%`;
    }
  };

  return (
    <div class="vh-chart">
      <div class="vh-chart__head">
        <span class="vh-chart__label">{head}</span>
        {tps !== null ? <span class={`vh-tps vh-tps--${tpsClass(tps)}`}>{`${tps.toFixed(1)} TPS`}</span> : null}
      </div>
      <div class="vh-chart__box" onPointerMove={onMove} onPointerLeave={() => setHover(null)}>
        <svg class="vh-chart__svg" viewBox={`0 0 ${CHART_W} ${CHART_H}`} preserveAspectRatio="none" aria-hidden="true">
          <defs>
            <linearGradient id="vhMonitorGrad" x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" class="vh-chart__stop vh-chart__stop--top" />
              <stop offset="1" class="vh-chart__stop vh-chart__stop--bottom" />
            </linearGradient>
          </defs>
          <path class="vh-chart__area" d={chartAreaPath(coords)} fill="url(#vhMonitorGrad)" />
          <path class="vh-chart__line" d={chartLinePath(coords)} fill="none" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" />
          {mark ? <line class="vh-chart__cursor" x1={mark.x} x2={mark.x} y1={0} y2={CHART_H} stroke-dasharray="2" /> : null}
        </svg>
        {mark ? <span class="vh-chart__dot" ref={placeDot} /> : null}
      </div>
    </div>
  );
}
