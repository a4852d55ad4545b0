// The screenshots panel's content: the tabs, the player's own shots and the server's gallery.
import { useRef, useState } from 'preact/hooks';
import { useAppState, useLauncher } from '../../../app/context';
import { Button, Card, PanelSpinner } from '../../../kit/controls';
import { Segmented } from '../../../kit/forms';
import { IconFolder, IconGlobe, IconPicture } from '../../../kit/icons';
import { EntranceMotion } from '../../../kit/motion';
import { GalleryCard, type GalleryItem } from './GalleryCard';
import { LocalShotCard } from './LocalShotCard';

type Tab = 'local' | 'gallery';
const LOCAL_CARDS = 12;

const countPill = (n: number) => (n > 0 ? <span class="vh-pill vh-pill--count">{n}</span> : null);

export function ScreenshotsView() {
  const s = useAppState();
  const [tab, setTab] = useState<Tab>('local');
  return (
    <div class="vh-column vh-shots">
      <Segmented<Tab>
        role="tab"
        label="Разделы скриншотов"
        class="vh-shots__tabs"
        value={tab}
        options={[
          { id: 'local', label: 'Мои (F2)', extra: countPill(s.localScreenshots.length) },
          { id: 'gallery', label: 'Галерея баз', extra: countPill(s.galleryItems.length) },
        ]}
        onChange={setTab}
      />
      {tab === 'local' ? <LocalTab /> : <GalleryTab />}
    </div>
  );
}

const entrance = (i: number) => 0.03 * Math.min(i, 5);

function LocalTab() {
  const s = useAppState();
  const l = useLauncher();
  const list = s.localScreenshots;
  if (list.length === 0) {
    if (s.localScreenshotsLoading) return <PanelSpinner />;
    return (
      <Card class="vh-empty-card">
        <span class="vh-empty-card__icon">
          <IconPicture size={26} />
        </span>
        <h3 class="vh-card-title">Скриншотов пока нет</h3>
        <p class="vh-text-secondary">
          Нажмите <b>F2</b> в Minecraft — новые снимки появятся здесь автоматически, их можно отправить ссылкой или в «Галерею
          баз» на сайте
        </p>
        <Button mode="secondary" size="m" before={<IconFolder size={17} />} onClick={() => void l.openScreenshotsDir()}>
          Открыть папку скриншотов
        </Button>
      </Card>
    );
  }
  return (
    <>
      {list.slice(0, LOCAL_CARDS).map((shot, i) => (
        <EntranceMotion key={shot.filename} y={12} delay={entrance(i)}>
          <LocalShotCard shot={shot} />
        </EntranceMotion>
      ))}
    </>
  );
}

function GalleryTab() {
  const s = useAppState();
  const l = useLauncher();
  // One deletion at a time; the ref answers at once, the state draws the spinner.
  const [deleting, setDeleting] = useState<string | null>(null);
  const busy = useRef(false);
  const items = s.galleryItems.filter((x): x is GalleryItem => !!x && typeof x === 'object');
  if (items.length === 0) {
    if (s.galleryLoading) return <PanelSpinner />;
    return (
      <Card class="vh-empty-card">
        <span class="vh-empty-card__icon">
          <IconGlobe size={26} />
        </span>
        <h3 class="vh-card-title">Галерея сервера пока пуста</h3>
        <p class="vh-text-secondary">Станьте первым: переключитесь на вкладку «Мои (F2)» и опубликуйте скриншот своей базы</p>
      </Card>
    );
  }
  const remove = async (id: string) => {
    if (busy.current) return;
    busy.current = true;
    setDeleting(id);
    try {
      await l.deleteGalleryShot(id);
    } finally {
      busy.current = false;
      setDeleting(null);
    }
  };
  return (
    <>
      {items.map((item, i) => (
        <EntranceMotion key={String(item.id ?? i)} y={12} delay={entrance(i)}>
          <GalleryCard item={item} deleting={deleting !== null && deleting === String(item.id)} onDelete={remove} />
        </EntranceMotion>
      ))}
    </>
  );
}
