/**
 * The "/" route: the login page's frame while the session is restored (drawn at once, so the
 * window shows Kavel before the saved profiles are read and reconnected), the overview when signed
 * in, else the login page. Two cases keep the page although a session is live: "?add" (adding an account) and
 * "?profile=<id>" (the switch to that account failed: its sign-in is shown); and a sign-in under
 * way on the page keeps it until its last step (PIN, secret code) has ended.
 */
import { useState } from "react";
import { Navigate, useLocation } from "react-router-dom";
import { useAuthSession } from "../core/auth";
import { loadSettings } from "../core/storage";
import { LoginPage } from "./LoginPage";
import { Header, PageFrame, Spinner } from "./ui";

/** Query parameter naming the profile whose switch failed. */
export const FAILED_PROFILE_PARAM = "profile";

/** Address of the login page showing the sign-in of a profile that could not be switched to. */
export const failedSwitchPath = (profileId: string) => `/?${FAILED_PROFILE_PARAM}=${encodeURIComponent(profileId)}`;

export function LoginRoute() {
  const { isAuthenticated, isLoading } = useAuthSession();
  const location = useLocation();
  const [held, setHeld] = useState(false);
  const query = new URLSearchParams(location.search);
  const hasAdd = query.has("add");
  const failedProfileId = query.get(FAILED_PROFILE_PARAM) ?? undefined;
  console.log(
    "[LoginRoute] isAuthenticated:",
    isAuthenticated,
    "isLoading:",
    isLoading,
    "hasAdd:",
    hasAdd,
    "search:",
    location.search,
    "href:",
    window.location.href,
  );
  const blind = loadSettings().accessibilityProfile === 2;
  if (isLoading) return blind ? null : <RestoringFrame />;
  if (blind) return <Navigate to="/blind" replace />;
  if (isAuthenticated && !hasAdd && !failedProfileId && !held) {
    console.log("[LoginRoute] Authenticated without ?add, redirecting to /apercu");
    return <Navigate to="/apercu" replace />;
  }
  console.log("[LoginRoute] Rendering LoginPage");
  return (
    <LoginPage
      key={hasAdd ? "add" : failedProfileId ? "profile:" + failedProfileId : "login"}
      addMode={hasAdd}
      failedProfileId={failedProfileId}
      onHoldChange={setHeld}
    />
  );
}

/**
 * Drawn while the saved profiles are restored: the header and a spinner, never a form or a
 * profile list that the restoration could replace a moment later.
 */
function RestoringFrame() {
  return (
    <PageFrame>
      <div data-restoring="">
        <Header />
        <p className="flex items-center justify-center gap-2 text-sm font-semibold text-slate-600">
          <Spinner />
          Chargement...
        </p>
      </div>
    </PageFrame>
  );
}
