// The checks a payment passes before it is sent, the same for a sale's
// payment rows at the counter and for a later payment of a sale.
import type { BankMutationSettings, PaymentAttachment } from "./types";

/** Whether a payment by this method must first be found among the bank's mutations: checks are on and the method is one of their banks (case ignored). */
export function bankNeedsMutationCheck(settings: BankMutationSettings | undefined, method: string): boolean {
  if (settings?.enabled !== true) return false;
  return (settings.banks ?? []).some((bank) => String(bank).toUpperCase() === method.toUpperCase());
}

/** Whether a payment by this method must carry a proof picture: every method but cash. */
export function needsProofFor(method: string): boolean {
  return method.toLowerCase() !== "cash";
}

export const proofLimitBytes = 5 * 1024 * 1024;

/** What keeps a picked file from being a payment's proof: too large, not a picture, or nothing. */
export function proofFileProblem(file: Pick<File, "size" | "type">): "too-large" | "not-image" | null {
  if (file.size > proofLimitBytes) return "too-large";
  return file.type.startsWith("image/") ? null : "not-image";
}

/** A picked image as a payment attachment: its name, its type (else JPEG) and its content in base64. */
export function readAttachment(file: File): Promise<PaymentAttachment> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const dataUrl = String(reader.result);
      const comma = dataUrl.indexOf(",");
      resolve({ name: file.name, mime: file.type || "image/jpeg", dataBase64: comma >= 0 ? dataUrl.slice(comma + 1) : "" });
    };
    reader.onerror = () => reject(new Error("Gagal membaca bukti pembayaran."));
    reader.readAsDataURL(file);
  });
}
