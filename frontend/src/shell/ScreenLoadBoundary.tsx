/**
 * A screen whose code could not be fetched (the connection dropped, or the server was updated
 * since the page was loaded and the old files are gone) is explained in place, with a reload,
 * instead of leaving an empty window; the navigation stays usable. Another address tries again.
 */
import { Component, type ReactNode } from "react";
import { ErrorPanel } from "../ui/ErrorPanel";

interface Props {
  children: ReactNode;
}

interface State {
  error: Error | null;
}

export const SCREEN_LOAD_FAILED = "Cette page n'a pas pu être chargée. Vérifiez votre connexion, puis réessayez.";

export class ScreenLoadBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown) {
    console.error("[Shell] Screen failed to load:", error instanceof Error ? error.message : String(error));
  }

  render() {
    if (!this.state.error) return this.props.children;
    return (
      <ErrorPanel
        error={{ message: SCREEN_LOAD_FAILED, details: this.state.error.message }}
        // New files may have been published: the page itself is loaded again.
        onRetry={() => window.location.reload()}
      />
    );
  }
}
