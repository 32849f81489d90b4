// Catches an error thrown while drawing a screen (also a screen module that fails to load).
import { Component, type ReactNode } from 'react';

interface State {
  failed: boolean;
  failure: unknown;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false, failure: null };

  static getDerivedStateFromError(failure: unknown): State {
    return { failed: true, failure };
  }

  private retry = () => this.setState({ failed: false, failure: null });

  private home = () => {
    window.location.hash = '#/';
    this.setState({ failed: false, failure: null });
  };

  render() {
    if (!this.state.failed) return this.props.children;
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
