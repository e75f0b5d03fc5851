/** Application-wide providers and the route table. */
import { useEffect, type ReactNode } from "react";
import { BrowserRouter, Navigate, Outlet, Route, Routes } from "react-router-dom";
import { AuthProvider, useAuth } from "../core/auth";
import { isMobileShell } from "../core/platform";
import { applyAccessibilityAttribute } from "../core/storage";
import { UnreadProvider } from "../core/unread";
import { Layout } from "./Layout";
import { Placeholder } from "./Placeholder";
import { SettingsPage } from "./SettingsPage";
import { LoginRoute } from "../login/LoginRoute";

interface StatusBarPlugin {
  setOverlaysWebView(options: { overlay: boolean }): Promise<void>;
  setBackgroundColor(options: { color: string }): Promise<void>;
  setStyle(options: { style: string }): Promise<void>;
}

/** In the mobile shell the status bar sits above the page, light with dark content. */
function configureMobileStatusBar() {
  if (!isMobileShell()) return;
  const statusBar = (window.Capacitor as { Plugins?: { StatusBar?: StatusBarPlugin } } | undefined)?.Plugins?.StatusBar;
  if (!statusBar) return;
  // "LIGHT" is the style for a light background, hence dark content.
  Promise.all([
    statusBar.setOverlaysWebView({ overlay: false }),
    statusBar.setBackgroundColor({ color: "#f8fafc" }),
    statusBar.setStyle({ style: "LIGHT" }),
  ]).catch((error) => console.warn("[StatusBar] setup failed:", error));
}

/** Keeps the root's "data-a11y" attribute in step with the stored settings. */
function AccessibilitySync({ children }: { children: ReactNode }) {
  useEffect(() => {
    applyAccessibilityAttribute();
    const onSync = () => applyAccessibilityAttribute();
    window.addEventListener("a11y-sync", onSync);
    return () => window.removeEventListener("a11y-sync", onSync);
  }, []);
  return <>{children}</>;
}

/** Signed-in pages: nothing while the session is being restored, the login page without one. */
export function RequireAuth() {
  const { isLoading, isAuthenticated } = useAuth();
  if (isLoading) return null;
  if (!isAuthenticated) return <Navigate to="/" replace />;
  return (
    <Layout>
      <Outlet />
    </Layout>
  );
}

export function AppRoutes({ loginRoute }: { loginRoute?: ReactNode }) {
  return (
    <Routes>
      <Route path="/" element={loginRoute ?? <LoginRoute />} />
      <Route path="/blind" element={<Placeholder title="Mode non-voyant" />} />
      <Route element={<RequireAuth />}>
        <Route path="/apercu" element={<Placeholder title="Aperçu" />} />
        <Route path="/appel" element={<Placeholder title="Faire l'appel" />} />
        <Route path="/timetable" element={<Placeholder title="Emploi du temps" />} />
        <Route path="/cahier-de-textes" element={<Placeholder title="Cahier de textes" />} />
        <Route path="/grades" element={<Placeholder title="Notes" />} />
        <Route path="/bulletin" element={<Placeholder title="Bulletins" />} />
        <Route path="/messages" element={<Placeholder title="Messages" />} />
        <Route path="/settings" element={<SettingsPage />} />
        <Route path="/accessibility" element={<Placeholder title="Accessibilité" />} />
        {["/chatbot", "/chat", "/vocal", "/help"].map((path) => (
          <Route key={path} path={path} element={<Navigate to="/apercu" replace />} />
        ))}
      </Route>
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

/** Provider nesting, outermost first; the dialogs of the statistics and of new discussions join here. */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <AccessibilitySync>
      <AuthProvider>
        <UnreadProvider>{children}</UnreadProvider>
      </AuthProvider>
    </AccessibilitySync>
  );
}

export function AppShell() {
  useEffect(configureMobileStatusBar, []);
  return (
    <BrowserRouter>
      <AppProviders>
        <AppRoutes />
      </AppProviders>
    </BrowserRouter>
  );
}
