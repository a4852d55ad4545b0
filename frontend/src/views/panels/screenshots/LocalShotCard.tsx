// One of the player's own screenshots: its picture, a caption, and the two ways to send it.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useLauncher } from '../../../app/context';
import { formatShotDate } from '../../../lib/shots';
import type { LocalScreenshotItem } from '../../../lib/types';
import { Button, Card, Spinner, TextInput } from '../../../kit/controls';
import { IconCopy, IconShare } from '../../../kit/icons';

export function LocalShotCard(props: { shot: LocalScreenshotItem }) {
  const l = useLauncher();
  const { filename } = props.shot;
  const [image, setImage] = useState<string | null>(null);
  const [caption, setCaption] = useState('');
  const [uploading, setUploading] = useState<null | 'link' | 'gallery'>(null);
  const running = useRef(false);

  // Read at once, not after the next frame: a card that appears starts its request.
  useLayoutEffect(() => {
    let live = true;
    setImage(null);
    l.readLocalScreenshot(filename).then(
      (url) => {
        if (live) setImage(url);
      },
      () => {}, // the card keeps its spinner
    );
    return () => {
      live = false;
    };
  }, [filename]);

  const upload = async (toGallery: boolean) => {
    if (!image || running.current) return;
    running.current = true;
    setUploading(toGallery ? 'gallery' : 'link');
    try {
      const sent = await l.uploadLocalShot(image, caption, toGallery);
      if (sent && toGallery) setCaption('');
    } finally {
      running.current = false;
      setUploading(null);
    }
  };

  const date = formatShotDate(props.shot.modifiedAtMs);
  const off = uploading !== null || !image;
  return (
    <Card class="vh-shot-card vh-local-shot">
      <div class="vh-shot-card__image" data-filename={filename}>
        {image ? <img src={image} alt={filename} decoding="async" /> : <Spinner size="md" class="vh-shot-card__spinner" />}
        {date ? <span class="vh-shot-card__date">{date}</span> : null}
      </div>
      <div class="vh-local-shot__body">
        <TextInput value={caption} placeholder="Подпись для галереи (необязательно)" maxLength={90} onInput={setCaption} />
        <div class="vh-two-buttons">
            <Button
              mode="secondary"
              size="m"
              stretched
              loading={uploading === 'link'}
              disabled={off}
              before={<IconCopy size={16} />}
              onClick={() => void upload(false)}
            >
              Ссылка
            </Button>
            <Button
              size="m"
              stretched
              loading={uploading === 'gallery'}
              disabled={off}
              before={<IconShare size={16} />}
              onClick={() => void upload(true)}
            >
              В галерею
            </Button>
        </div>
      </div>
    </Card>
  );
}
