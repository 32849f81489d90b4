import { LoaderIcon } from '../shared/icons';

export function PageLoading({ text }: { text: string }) {
  return (
    <div className="desktop-page-loading">
      <LoaderIcon className="desktop-spin" size={28} />
      <span>{text}</span>
    </div>
  );
}
