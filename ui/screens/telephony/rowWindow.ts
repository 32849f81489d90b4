// A long table drawn a page of rows at a time: the first page at once, the next whenever the marker row
// after the last drawn one comes near the viewport. A new list of rows starts again at the first page.
import { useEffect, useRef, useState } from 'react';

export const ROW_PAGE = 200;
const AHEAD = '800px 0px';

export function useRowWindow<T>(rows: readonly T[], page = ROW_PAGE) {
  const [limit, setLimit] = useState(page);
  const [source, setSource] = useState(rows);
  if (source !== rows) {
    setSource(rows);
    setLimit(page);
  }
  const marker = useRef<HTMLTableRowElement | null>(null);
  const more = rows.length > limit;

  useEffect(() => {
    const node = marker.current;
    if (!more || !node) return undefined;
    if (typeof IntersectionObserver === 'undefined') {
      setLimit(rows.length);
      return undefined;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setLimit((current) => current + page);
      },
      { rootMargin: AHEAD },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [more, limit, rows, page]);

  return { visible: more ? rows.slice(0, limit) : rows, more, marker };
}
