/** Frame of the signed-in pages: navigation, header, main area, toasts. */
import { createContext, useContext, useEffect, useMemo, useRef, useState, type DependencyList, type ReactNode } from "react";
import { Link, Outlet, useLocation } from "react-router-dom";
import { BottomBar } from "./BottomBar";
import { FOCUS_DELAY_MS, focusMainContent } from "./pageFocus";
import { pageAnnouncement, pageInfo } from "./pages";
import { SideNav } from "./SideNav";

interface LayoutState {
  /** Puts screen-specific controls at the right of the header (null removes them). */
  setTopBarActions: (content: ReactNode) => void;
}

const LayoutContext = createContext<LayoutState>({ setTopBarActions: () => {} });

export function useLayout(): LayoutState {
  return useContext(LayoutContext);
}

/**
 * A screen's controls at the right of the header, for as long as the screen is shown:
 *   useTopBarActions(<button ...>Exporter</button>, [week]);
 */
export function useTopBarActions(content: ReactNode, deps: DependencyList): void {
  const { setTopBarActions } = useLayout();
  useEffect(() => {
    setTopBarActions(content);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  useEffect(() => () => setTopBarActions(null), [setTopBarActions]);
}

export function Layout({ children }: { children?: ReactNode }) {
  const { pathname } = useLocation();
  const [collapsed, setCollapsed] = useState(false);
  // Header controls belong to the page that set them: another route shows none until its own
  // screen sets some. (The new screen's effects run before this layout's, so clearing on the
  // route change would erase what the new screen just set.)
  const [topBar, setTopBar] = useState<{ path: string; content: ReactNode }>({ path: "", content: null });
  const currentPath = useRef(pathname);
  currentPath.current = pathname;
  const topBarActions = topBar.path === pathname ? topBar.content : null;
  const [announcement, setAnnouncement] = useState("");
  const info = pageInfo(pathname);

  useEffect(() => {
    setAnnouncement(pageAnnouncement(pathname));
    let timer = setTimeout(() => focusMainContent(0, (next) => (timer = next)), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [pathname]);

  const layout = useMemo(
    () => ({ setTopBarActions: (content: ReactNode) => setTopBar({ path: currentPath.current, content }) }),
    [],
  );

  return (
    <LayoutContext.Provider value={layout}>
      <div className="flex h-dvh overflow-hidden bg-slate-50">
        {/* Off screen until focused; the focus itself moves (the address's anchor alone would not move it). */}
        <a
          href="#main-content"
          onClick={(event) => {
            event.preventDefault();
            focusMainContent();
          }}
          className="fixed left-3 top-3 z-[1100] -translate-y-40 rounded-lg bg-indigo-700 px-4 py-2 font-semibold text-white shadow-lg focus:translate-y-0"
        >
          Aller au contenu principal
        </a>
        <div aria-live="polite" role="status" className="sr-only">
          {announcement}
        </div>

        <SideNav collapsed={collapsed} onToggle={() => setCollapsed((value) => !value)} />

        <div className="flex min-w-0 flex-1 flex-col">
          <header className="flex shrink-0 items-center gap-3 border-b border-slate-200 bg-white px-4 py-3">
            <info.Icon className="shrink-0 text-indigo-600" />
            <div className="flex min-w-0 flex-1 items-center gap-2">
              {info.parent && (
                <>
                  <Link to={info.parent.path} className="text-sm font-semibold text-slate-500 hover:text-slate-900">
                    {info.parent.title}
                  </Link>
                  <span className="text-slate-300" aria-hidden="true">
                    /
                  </span>
                </>
              )}
              <span className="truncate font-display text-lg font-bold text-slate-900">{info.title}</span>
            </div>
            <div className="flex shrink-0 items-center gap-2">{topBarActions}</div>
          </header>

          <main id="main-content" tabIndex={-1} className="min-h-0 flex-1 overflow-y-auto pb-20 outline-none md:pb-0">
            {children ?? <Outlet />}
          </main>
        </div>

        <BottomBar />
      </div>
    </LayoutContext.Provider>
  );
}
