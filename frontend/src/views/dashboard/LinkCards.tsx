// The dashboard's last three cards: the web cabinet, the world map and the server's useful commands.
import { useAppState, useLauncher } from '../../app/context';
import { SERVER_HOST } from '../../lib/constants';
import { text } from '../../lib/record';
import { Card } from '../../kit/controls';
import { IconGlobe, IconPerson, IconTerminal } from '../../kit/icons';
import { NavCard } from '../NavCard';
import '../../styles/profile.css';

export function CabinetCard() {
  const l = useLauncher();
  return (
    <NavCard
      class="vh-nav-card--cabinet"
      icon={<IconPerson />}
      tone="sky"
      title="Личный кабинет"
      subtitle="Статус, приваты, дома, почта и Telegram · вход в 1 клик"
      onClick={() => void l.openPlayerCabinet()}
    />
  );
}

export function MapCard() {
  const l = useLauncher();
  return (
    <NavCard
      class="vh-nav-card--map"
      icon={<IconGlobe />}
      tone="green"
      title="Карта мира"
      subtitle={`Онлайн-карта Dynmap · ${SERVER_HOST}/map`}
      onClick={() => void l.openWorldMap()}
    />
  );
}

/** The commands by tier: premium and admin players have their own kit and more homes. */
export function serverCommands(tier: string): Array<[string, string]> {
  const premium = tier === 'premium' || tier === 'admin';
  return [
    ['/rtp', 'Телепорт в дикий мир (раз в мин.)'],
    ['/kit start', 'Стартовый набор (1 раз)'],
    premium ? ['/kit premium', 'Premium-набор (раз в 7 дн.)'] : ['/tpa ник', 'Телепорт к игроку'],
    ['//chunk', 'Выделить чанк для привата'],
    ['/rg claim имя', 'Создать приват территории'],
    ['/sethome · /home', premium ? 'До 5 точек дома' : 'До 2 точек дома'],
    ['/spawn · /tps · /chunks', 'Спавн, TPS и радар чанков'],
  ];
}

export function CommandsCard() {
  const s = useAppState();
  return (
    <Card class="vh-commands">
      <h3 class="vh-commands__title">
        <IconTerminal size={18} />
        Полезные команды сервера
      </h3>
      <ul class="vh-commands__list">
        {serverCommands(text(s.session?.tier)).map(([command, explanation]) => (
          <li key={command} class="vh-commands__row">
            <code class="vh-commands__code">{command}</code>
            <span class="vh-commands__text">{explanation}</span>
          </li>
        ))}
      </ul>
    </Card>
  );
}
