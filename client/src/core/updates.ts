// The update check (throttled, single flight) and the install with progress.
import type { HostUpdate } from "./host";
import { perBridge } from "./perBridge";
import { platform } from "./platform";
import type { UpdateInfo } from "./types";

export const updateThrottleMs = 60_000;
export const updateTimeoutMs = 20_000;
export const debPackageText =
  "Instalasi Linux DEB diperbarui dengan mengunduh paket DEB terbaru. Update otomatis hanya tersedia untuk AppImage.";

// The update on offer, when the last check started, and the check on its way.
const checks = perBridge(() => ({
  cached: null as HostUpdate | null,
  lastCheckStarted: 0,
  inFlight: null as Promise<UpdateInfo | null> | null,
}));

function info(update: HostUpdate | null): UpdateInfo | null {
  if (!update) return null;
  const out: UpdateInfo = { version: update.version, currentVersion: update.currentVersion, notes: update.notes ?? "" };
  if (update.date) out.date = update.date;
  return out;
}

export async function checkForUpdate(manual = false, now: () => number = Date.now): Promise<UpdateInfo | null> {
  const updater = platform().updater;
  if (!updater) return null;
  const supported = await updater.supported();
  if (!supported) {
    if (manual) throw new Error(debPackageText);
    return null;
  }
  const kept = checks();
  if (kept.inFlight) return kept.inFlight;
  if (!manual && now() - kept.lastCheckStarted < updateThrottleMs) return info(kept.cached);
  kept.lastCheckStarted = now();
  const check = (async () => {
    try {
      kept.cached = await updater.check(updateTimeoutMs);
      return info(kept.cached);
    } finally {
      kept.inFlight = null;
    }
  })();
  kept.inFlight = check;
  return check;
}

export async function installUpdate(progress: (downloaded: number, total?: number | null) => void): Promise<void> {
  const updater = platform().updater;
  if (!checks().cached || !updater) throw new Error("Pembaruan belum tersedia.");
  let downloaded = 0;
  const stop = updater.onProgress((event) => {
    if (event.event === "Started") {
      progress(0, event.contentLength);
    } else if (event.event === "Progress") {
      downloaded += event.chunkLength;
      progress(downloaded);
    }
  });
  try {
    await updater.install();
  } finally {
    stop();
  }
  await updater.restart();
}
