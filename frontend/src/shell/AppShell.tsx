/** Application-wide providers and the route table. */
import { lazy, Suspense, useEffect, type ComponentType, type ReactNode } from "react";
import { BrowserRouter, Navigate, Outlet, Route, Routes, useLocation } from "react-router-dom";
import { AuthProvider, useAuthSession } from "../core/auth";
import { isMobileShell } from "../core/platform";
import { applyAccessibilityAttribute } from "../core/storage";
import { ToastProvider } from "../core/toast";
import { UnreadProvider } from "../core/unread";
import { LoadingIndicator } from "../ui/LoadingIndicator";
import { ComposeProvider, StatisticsProvider } from "./AppDialogs";
import { Layout } from "./Layout";
import { ScreenLoadBoundary } from "./ScreenLoadBoundary";
import { SettingsPage } from "./SettingsPage";
import { LoginRoute } from "../login/LoginRoute";
import { SignedOutFrame } from "../login/ui";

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

/** A screen loaded with its own code when first opened, so start-up does not grow with the screens. */
function screen<K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K) {
  return lazy(() => load().then((module) => ({ default: module[name] })));
}

const OverviewPage = screen(() => import("../screens/overview/OverviewPage"), "OverviewPage");
const AttendancePage = screen(() => import("../screens/attendance/AttendancePage"), "AttendancePage");
const TimetablePage = screen(() => import("../screens/timetable/TimetablePage"), "TimetablePage");
const DiaryPage = screen(() => import("../screens/diary/DiaryPage"), "DiaryPage");
const GradebookPage = screen(() => import("../screens/gradebook/GradebookPage"), "GradebookPage");
const BulletinPage = screen(() => import("../screens/bulletin/BulletinPage"), "BulletinPage");
const MessagesPage = screen(() => import("../screens/messages/MessagesPage"), "MessagesPage");
const AccessibilityPage = screen(() => import("../screens/accessibility/AccessibilityPage"), "AccessibilityPage");
const BlindPage = screen(() => import("../screens/blind/BlindPage"), "BlindPage");

/**
 * Signed-in pages: nothing while the session is being restored; without a session, `signedOut`
 * when the page has a signed-out form, else the login page.
 */
export function RequireAuth({ signedOut }: { signedOut?: ReactNode }) {
  const { isLoading, isAuthenticated } = useAuthSession();
  const { pathname } = useLocation();
  if (isLoading) return null;
  if (!isAuthenticated) return signedOut ?? <Navigate to="/" replace />;
  return (
    <Layout>
      {/* Keyed by the address: opening another screen tries again. */}
      <ScreenLoadBoundary key={pathname}>
        <Suspense
          fallback={
            <div data-page-loading="">
              <LoadingIndicator />
            </div>
          }
        >
          <Outlet />
        </Suspense>
      </ScreenLoadBoundary>
    </Layout>
  );
}

export function AppRoutes({ loginRoute }: { loginRoute?: ReactNode }) {
  return (
    <Routes>
      <Route path="/" element={loginRoute ?? <LoginRoute />} />
      {/* Outside the signed-in layout: the mode is reachable without a session. */}
      <Route
        path="/blind"
        element={
          <Suspense fallback={null}>
            <BlindPage />
          </Suspense>
        }
      />
      <Route element={<RequireAuth />}>
        <Route path="/apercu" element={<OverviewPage />} />
        <Route path="/appel" element={<AttendancePage />} />
        <Route path="/timetable" element={<TimetablePage />} />
        <Route path="/cahier-de-textes" element={<DiaryPage />} />
        <Route path="/grades" element={<GradebookPage />} />
        <Route path="/bulletin" element={<BulletinPage />} />
        <Route path="/messages" element={<MessagesPage />} />
        <Route path="/settings" element={<SettingsPage />} />
        {["/chatbot", "/chat", "/vocal", "/help"].map((path) => (
          <Route key={path} path={path} element={<Navigate to="/apercu" replace />} />
        ))}
      </Route>
      {/* The profile can be chosen before signing in: the same page in the login page's frame. */}
      <Route
        path="/accessibility"
        element={
          <RequireAuth
            signedOut={
              <SignedOutFrame>
                <AccessibilityPage />
              </SignedOutFrame>
            }
          />
        }
      >
        <Route index element={<AccessibilityPage />} />
      </Route>
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

/**
 * Provider nesting, outermost first. Toasts sit above the two dialog providers so that the
 * dialogs they draw can report through them.
 */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <AccessibilitySync>
      <AuthProvider>
        <UnreadProvider>
          <ToastProvider>
            <StatisticsProvider>
              <ComposeProvider>{children}</ComposeProvider>
            </StatisticsProvider>
          </ToastProvider>
        </UnreadProvider>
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
