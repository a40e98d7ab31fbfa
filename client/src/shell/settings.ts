// Browser-storage settings of the shell, and deployment settings.
import { readLocal, storageKeys } from "../core/webStorage";

export const keys = {
  host: storageKeys.loginHost,
  username: storageKeys.loginUsername,
  hostMigrated: storageKeys.loginHostMigrated,
  theme: storageKeys.theme,
} as const;

/** The example store address of the sign-in view: the demo store by default. */
export const exampleHost: string = (import.meta.env.VITE_SARIVO_EXAMPLE_HOST as string | undefined) ?? "https://localhost:8443";

/** The retired development server whose stored address the first sign-in view forgets. */
export const retiredDevHost: string = (import.meta.env.VITE_SARIVO_RETIRED_HOST as string | undefined) ?? "localhost:8080";

export type ThemeMode = "light" | "dark" | "system";

export function readThemeMode(): ThemeMode {
  const stored = readLocal(keys.theme);
  return stored === "light" || stored === "dark" ? stored : "system";
}

/** Whether a stored host is the retired development server (http or https, trailing "/" optional, any case). */
export function isRetiredHost(stored: string): boolean {
  const host = stored.trim().toLowerCase().replace(/\/$/, "");
  const retired = retiredDevHost.toLowerCase();
  return host === `http://${retired}` || host === `https://${retired}`;
}
