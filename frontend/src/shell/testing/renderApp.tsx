/** The whole application (providers and routes) rendered at an address, for page tests. */
import { MemoryRouter, useLocation } from "react-router-dom";
import { render, settle, type Rendered } from "../../core/testing/render";
import { AppProviders, AppRoutes } from "../AppShell";

export interface RenderedApp extends Rendered {
  /** The router's current path. */
  path(): string;
}

export async function renderApp(initialPath: string): Promise<RenderedApp> {
  let current = initialPath;
  function WhereAmI() {
    current = useLocation().pathname;
    return null;
  }
  const view = render(
    <MemoryRouter initialEntries={[initialPath]}>
      <AppProviders>
        <AppRoutes />
        <WhereAmI />
      </AppProviders>
    </MemoryRouter>,
  );
  await settle();
  return { ...view, path: () => current };
}
