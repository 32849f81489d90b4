// Catches an error thrown while drawing a screen (also a screen module that fails to load).
import { Component, createContext, type ReactNode } from 'react';

/**
 * Which drawing attempt the screens below belong to: a new boundary and every "Повторить" start a
 * new attempt, so that a screen module whose load failed is fetched again (see retryableScreen).
 */
export const DrawAttempt = createContext(0);

let attempts = 0;
const nextAttempt = () => {
  attempts += 1;
  return attempts;
};

interface State {
  failed: boolean;
  failure: unknown;
  attempt: number;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false, failure: null, attempt: nextAttempt() };

  static getDerivedStateFromError(failure: unknown): Partial<State> {
    return { failed: true, failure };
  }

  private retry = () => this.setState({ failed: false, failure: null, attempt: nextAttempt() });

  private home = () => {
    window.location.hash = '#/';
    this.retry();
  };

  render() {
    if (!this.state.failed) {
      return <DrawAttempt.Provider value={this.state.attempt}>{this.props.children}</DrawAttempt.Provider>;
    }
    const { failure } = this.state;
    const message = failure instanceof Error && failure.message ? failure.message : 'Ошибка отображения страницы';
    return (
      <main className="desktop-render-error" role="alert">
        <h1>Не удалось открыть раздел CRM</h1>
        <p>{message}</p>
        <div className="desktop-render-error-actions">
          <button type="button" onClick={this.retry}>
            Повторить
          </button>
          <button type="button" onClick={this.home}>
            На главную
          </button>
        </div>
      </main>
    );
  }
}
