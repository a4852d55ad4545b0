import { LauncherContext } from './context';
import type { Launcher } from './launcher';
import { Root } from '../views/Root';

export function LauncherApp(props: { launcher: Launcher }) {
  return (
    <LauncherContext.Provider value={props.launcher}>
      <Root />
    </LauncherContext.Provider>
  );
}
