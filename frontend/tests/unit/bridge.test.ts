import { beforeAll, describe, expect, test, vi } from 'vitest';

type Post = (message: string) => Promise<unknown>;
const post = vi.fn<Post>();
let bridge: typeof import('../../src/bridge');

beforeAll(async () => {
  const g = globalThis as Record<string, unknown>;
  g.window = g;
  g.webkit = { messageHandlers: { ipc: { postMessage: (m: string) => post(m) } } };
  bridge = await import('../../src/bridge');
});

describe('invoke', () => {
  test('sends {cmd, args} as JSON text and parses the answer text', async () => {
    post.mockResolvedValueOnce('{"running":true,"pid":7}');
    await expect(bridge.invoke('is_game_running')).resolves.toEqual({ running: true, pid: 7 });
    expect(JSON.parse(post.mock.calls[0][0])).toEqual({ cmd: 'is_game_running', args: {} });
    post.mockResolvedValueOnce('null');
    await expect(bridge.invoke('show_main_window', { a: 1 })).resolves.toBeNull();
    expect(JSON.parse(post.mock.calls[1][0])).toEqual({ cmd: 'show_main_window', args: { a: 1 } });
  });

  test('rejects with the bare error text', async () => {
    post.mockRejectedValueOnce(new Error('Не удалось открыть папку: нет доступа'));
    await expect(bridge.invoke('open_game_dir')).rejects.toBe('Не удалось открыть папку: нет доступа');
    post.mockRejectedValueOnce('plain text');
    await expect(bridge.invoke('x')).rejects.toBe('plain text');
  });

  test('an answer that is not JSON text is a failure, never a silent null', async () => {
    post.mockResolvedValueOnce(undefined);
    await expect(bridge.invoke('repair_client')).rejects.toBe('Некорректный ответ приложения');
    post.mockResolvedValueOnce('{broken');
    await expect(bridge.invoke('repair_client')).rejects.toBe('Некорректный ответ приложения');
  });
});

describe('events', () => {
  test('dispatch hands the decoded payload to each listener until it unlistens', () => {
    const seen: unknown[] = [];
    const off = bridge.listen('launch-progress', (p) => seen.push(p));
    const other = vi.fn();
    bridge.listen('game-log', other);
    const w = globalThis as unknown as { __vhBridge: { dispatch(n: string, p: unknown): void } };
    w.__vhBridge.dispatch('launch-progress', '{"phase":"Java","percent":5}');
    w.__vhBridge.dispatch('launch-progress', 'not json');
    w.__vhBridge.dispatch('launch-progress', null);
    off();
    w.__vhBridge.dispatch('launch-progress', '{"phase":"late","percent":9}');
    expect(seen).toEqual([{ phase: 'Java', percent: 5 }, null]);
    w.__vhBridge.dispatch('game-log', '"<b>chat</b>"');
    expect(other).toHaveBeenCalledWith('<b>chat</b>');
  });
});
