import { useParams } from 'react-router-dom';

/** Parameters of the current route, e.g. `id` on /orders/:id. */
export function useRouteParams<K extends string = string>(): Readonly<Partial<Record<K, string>>> {
  return useParams<K>() as Readonly<Partial<Record<K, string>>>;
}
