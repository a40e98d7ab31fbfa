// Build settings of the client.

/**
 * The application secret every sign-in sends. A build setting
 * (VITE_SARIVO_APP_SECRET); the default is the demo store's.
 */
export const appSecret: string = (import.meta.env.VITE_SARIVO_APP_SECRET as string | undefined) ?? "sarivo-demo-secret";
