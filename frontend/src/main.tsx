import { render } from 'preact';
import './styles/tokens.css';
import './styles/kit.css';
import './styles/app.css';
import './styles/panels.css';
import { createLauncher } from './app/launcher';
import { LauncherApp } from './app/LauncherApp';

const launcher = createLauncher();
const root = document.getElementById('root');
if (root) {
  render(<LauncherApp launcher={launcher} />, root);
  // Started here rather than in an effect: effects wait for a frame, start-up must not.
  void launcher.start();
  window.addEventListener('pagehide', () => launcher.stop());
}
