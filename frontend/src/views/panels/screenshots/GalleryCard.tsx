// One entry of the server's gallery.
import { useAppState, useLauncher } from '../../../app/context';
import { text } from '../../../lib/record';
import { canDeleteGalleryItem, formatShotDate } from '../../../lib/shots';
import { Card, IconButton, Spinner } from '../../../kit/controls';
import { IconCopy, IconTrash } from '../../../kit/icons';

export interface GalleryItem {
  id?: unknown;
  imageUrl?: unknown;
  caption?: unknown;
  authorName?: unknown;
  createdAt?: unknown;
}

export function GalleryCard(props: { item: GalleryItem; deleting: boolean; onDelete: (id: string) => void }) {
  const s = useAppState();
  const l = useLauncher();
  const { item } = props;
  const url = text(item.imageUrl);
  const caption = text(item.caption);
  const author = text(item.authorName);
  const date = formatShotDate(item.createdAt);
  return (
    <Card class="vh-shot-card vh-gallery-card">
      <button
        type="button"
        class="vh-shot-card__image"
        title="Открыть оригинал в браузере"
        onClick={() => {
          if (url) void l.openGalleryImage(url);
        }}
      >
        {url ? <img src={url} alt={caption || author} loading="lazy" decoding="async" /> : null}
        {date ? <span class="vh-shot-card__date">{date}</span> : null}
      </button>
      <div class="vh-gallery-card__foot">
        <div class="vh-gallery-card__text">
          <div class="vh-gallery-card__author">{author}</div>
          {caption ? <div class="vh-gallery-card__caption">{caption}</div> : null}
        </div>
        <IconButton label="Скопировать ссылку" class="vh-icon-button--small" onClick={() => void l.copyGalleryLink(url)}>
          <IconCopy size={16} />
        </IconButton>
        {canDeleteGalleryItem(s.session, item.authorName) ? (
          <IconButton
            label="Удалить"
            title="Удалить из галереи"
            class="vh-icon-button--small vh-icon-button--danger"
            onClick={() => {
              if (!props.deleting) props.onDelete(String(item.id));
            }}
          >
            {props.deleting ? <Spinner size="sm" /> : <IconTrash size={16} />}
          </IconButton>
        ) : null}
      </div>
    </Card>
  );
}
