import { useMemo } from "react";
import { createAuthedCalls, type AuthedCalls } from "./api";
import { useAuthActions } from "./auth";

/** `fetchApi`, `postApi` and `callApi` bound to the signed-in browser account. */
export function useApi(): AuthedCalls {
  const { getToken, refreshTokenAction, logoutAction } = useAuthActions();
  return useMemo(
    () =>
      createAuthedCalls({
        getToken,
        onRefreshedToken: refreshTokenAction,
        onUnauthorized: () => void logoutAction(),
      }),
    [getToken, refreshTokenAction, logoutAction],
  );
}
