// The core the unit tests build the page's parts on: the test's own back end, no events, a clipboard that takes
// anything, and the light scheme.
import { createCore, type Core, type Deps } from '../../src/app/core';

export function stubCore(invoke: Deps['invoke'], platform = 'Linux x86_64'): Core {
  return createCore({ invoke, listen: () => () => {}, writeClipboard: async () => {}, platformText: () => platform }, false);
}
