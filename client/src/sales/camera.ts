// The camera for barcode scanning: which device, how it is opened (with the
// fallback when the device refuses the constraints), and the texts of its
// failures. The decoder itself is loaded on first use.
import { failureTextOr } from "../core/failure";
import { readLocal, removeLocal, storageKeys, writeLocal } from "../core/webStorage";

export const cameraKey = storageKeys.camera;

export function chosenCamera(): string {
  return readLocal(cameraKey) ?? "";
}

export function chooseCamera(deviceId: string): void {
  if (deviceId === "") removeLocal(cameraKey);
  else writeLocal(cameraKey, deviceId);
}

export function cameraConstraints(deviceId: string): MediaStreamConstraints {
  const size = { width: { ideal: 1280 }, height: { ideal: 720 } };
  return {
    audio: false,
    video: deviceId !== "" ? { deviceId: { exact: deviceId }, ...size } : { facingMode: "environment", ...size },
  };
}

function errorName(failure: unknown): string {
  return failure instanceof Error || (typeof failure === "object" && failure !== null && "name" in failure)
    ? String((failure as { name: unknown }).name)
    : "";
}

/** The camera refused the constraints, so any camera will do. */
export function isConstraintFailure(failure: unknown): boolean {
  const name = errorName(failure);
  if (name === "OverconstrainedError" || name === "ConstraintNotSatisfiedError") return true;
  const message = failureTextOr(failure, "").toLowerCase();
  return /invalid.*constraint|constraint.*invalid/.test(message);
}

export function cameraFailureText(failure: unknown): string {
  const name = errorName(failure);
  if (name === "NotAllowedError" || name === "SecurityError") {
    return "Izin kamera ditolak. Izinkan kamera untuk Sarivo POS melalui pengaturan sistem.";
  }
  return `Kamera tidak dapat dibuka: ${failureTextOr(failure, "") || "perangkat tidak tersedia"}`;
}

/** Opens the chosen camera (else the one facing away), falling back to any camera. */
export async function openCamera(deviceId: string): Promise<MediaStream> {
  const media = navigator.mediaDevices;
  if (!media?.getUserMedia) throw new Error("perangkat tidak tersedia");
  try {
    return await media.getUserMedia(cameraConstraints(deviceId));
  } catch (failure) {
    if (!isConstraintFailure(failure)) throw failure;
    return media.getUserMedia({ audio: false, video: true });
  }
}

export function stopStream(stream: MediaStream | null): void {
  stream?.getTracks().forEach((track) => track.stop());
}

export interface CameraList {
  cameras: { deviceId: string; label: string }[];
  chosen: string;
  notice?: string;
}

/** The video inputs; with `prompt` the camera is opened once first so that labels are known. */
export async function listCameras(prompt: boolean): Promise<CameraList> {
  const media = navigator.mediaDevices;
  if (!media?.enumerateDevices) throw new Error("Daftar kamera tidak didukung oleh WebView pada perangkat ini.");
  try {
    if (prompt) stopStream(await media.getUserMedia({ audio: false, video: true }));
    const inputs = (await media.enumerateDevices()).filter((d) => d.kind === "videoinput");
    if (inputs.length === 0) throw new Error("Kamera tidak ditemukan. Pastikan kamera atau OBS Virtual Camera aktif.");
    const cameras = inputs.map((d, i) => ({ deviceId: d.deviceId, label: d.label || `Kamera ${i + 1}` }));
    // A stored camera that is gone gives way to the first; "automatic" stays.
    let chosen = chosenCamera();
    if (chosen !== "" && !cameras.some((c) => c.deviceId === chosen)) {
      chosen = cameras[0]?.deviceId ?? "";
      chooseCamera(chosen);
    }
    return prompt ? { cameras, chosen, notice: `${cameras.length} kamera ditemukan.` } : { cameras, chosen };
  } catch (failure) {
    const detail = failureTextOr(failure, "");
    if (detail.startsWith("Kamera tidak ditemukan")) throw failure;
    throw new Error(detail ? `Gagal membaca kamera: ${detail}` : "Gagal membaca kamera.");
  }
}

/** The barcode reader: every format, 120 ms between attempts. Loaded on first use. */
export async function loadDecoder() {
  const { BrowserMultiFormatReader } = await import("@zxing/browser");
  return new BrowserMultiFormatReader(undefined, { delayBetweenScanAttempts: 120 });
}

/** Decodes the stream's frames into the video until stopped; each non-empty code is reported. */
export async function decodeFrames(stream: MediaStream, video: HTMLVideoElement, found: (code: string) => void) {
  const reader = await loadDecoder();
  return reader.decodeFromStream(stream, video, (result) => {
    const code = result?.getText().trim() ?? "";
    if (code !== "") found(code);
  });
}
