// Screenshots: the size an upload is scaled to, their dates, and who may delete a gallery entry.
import type { McSessionResponse } from './types';

export const UPLOAD_MAX = { width: 1920, height: 1080 } as const;

/** Fits inside 1920 by 1080 keeping the proportions; never enlarged, never below one pixel. */
export function uploadSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, UPLOAD_MAX.width / Math.max(1, width), UPLOAD_MAX.height / Math.max(1, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

const shotDate = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });

/** The local date and time of a shot (milliseconds or a date text); empty when there is none. */
export function formatShotDate(value: unknown): string {
  if (value === null || value === undefined || value === '') return '';
  if (typeof value !== 'number' && typeof value !== 'string') return '';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? '' : shotDate.format(d);
}

/** An administrator may delete any entry; anyone else only their own (names compared ignoring case). */
export function canDeleteGalleryItem(session: McSessionResponse | null, authorName: unknown): boolean {
  if (!session) return false;
  if (session.tier === 'admin') return true;
  const nick = session.nickname;
  return typeof nick === 'string' && nick !== '' && typeof authorName === 'string' && nick.toLowerCase() === authorName.toLowerCase();
}
