// The game server's status, polled for the server card.
import { latestOnly } from '../lib/sequence';
import type { Core } from './core';

export function createServerWatch({ invoke, set }: Core) {
  // Answers that started before a newer one was applied are dropped.
  const statusOrder = latestOnly();

  async function pollServerStatus() {
    const ticket = statusOrder.begin();
    let status: unknown = null;
    try {
      status = await invoke('get_server_status');
    } catch {
      status = null;
    }
    // A slow answer that began before the one on screen would show stale counts.
    if (!statusOrder.accept(ticket)) return;
    set({ serverStatus: status });
  }

  return { pollServerStatus };
}

export type ServerWatch = ReturnType<typeof createServerWatch>;
