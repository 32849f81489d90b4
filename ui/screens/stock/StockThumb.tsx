// An item's thumbnail: its photo through the relay when it has one, else the box icon. The photo
// is fetched again when the item or its photo changes.
import { useProtectedPicture } from '../../shared/ProtectedPicture';
import { PackageIcon } from '../../shared/icons';

type Thumbed = { id: string; imageFileName?: string | null };

export const stockPhotoPath = (id: string) => `/partner/native-crm/stock/warehouse/items/${encodeURIComponent(id)}/photo`;

function StockPhoto({ id, large }: { id: string; large: boolean }) {
  const address = useProtectedPicture(stockPhotoPath(id));
  return address ? <img src={address} alt="Фото товара" loading="lazy" /> : <PackageIcon size={large ? 32 : 22} />;
}

export function StockThumb({ item, large = false }: { item: Thumbed; large?: boolean }) {
  return (
    <span className={large ? 'sto-wh-thumb large' : 'sto-wh-thumb'}>
      {item.imageFileName ? (
        <StockPhoto key={`${item.id}/${item.imageFileName}`} id={item.id} large={large} />
      ) : (
        <PackageIcon size={large ? 32 : 22} />
      )}
    </span>
  );
}
