// Rendering helpers: a memory router at a route, with a probe that shows where the router is.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation, useNavigationType } from 'react-router-dom';

function LocationProbe() {
  const location = useLocation();
  const type = useNavigationType();
  return (
    <output data-testid="location" data-navigation={type}>
      {location.pathname + location.search + location.hash}
    </output>
  );
}

export function renderAt(path: string, ui: ReactNode) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      {ui}
      <LocationProbe />
    </MemoryRouter>,
  );
}

export function currentLocation(): { path: string; navigation: string } {
  const probe = document.querySelector('[data-testid="location"]');
  return { path: probe?.textContent ?? '', navigation: probe?.getAttribute('data-navigation') ?? '' };
}
