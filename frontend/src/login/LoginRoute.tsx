/** The "/" route: nothing while the session is restored, the overview when signed in, else the login page. */
import { Navigate, useLocation } from "react-router-dom";
import { useAuth } from "../core/auth";
import { loadSettings } from "../core/storage";
import { LoginPage } from "./LoginPage";

export function LoginRoute() {
  const { isAuthenticated, isLoading } = useAuth();
  const location = useLocation();
  const hasAdd = new URLSearchParams(location.search).has("add");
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
  if (isLoading) return null;
  if (loadSettings().accessibilityProfile === 2) return <Navigate to="/blind" replace />;
  if (isAuthenticated && !hasAdd) {
    console.log("[LoginRoute] Authenticated without ?add, redirecting to /apercu");
    return <Navigate to="/apercu" replace />;
  }
  console.log("[LoginRoute] Rendering LoginPage");
  return <LoginPage key={hasAdd ? "add" : "login"} addMode={hasAdd} />;
}
