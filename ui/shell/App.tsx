import { StrictMode } from 'react';
import { HashRouter } from 'react-router-dom';
import { StartupGate } from './gate/StartupGate';
import { LinkInterceptor } from './links/LinkInterceptor';

export function App() {
  return (
    <StrictMode>
      <HashRouter>
        <LinkInterceptor />
        <StartupGate />
      </HashRouter>
    </StrictMode>
  );
}
