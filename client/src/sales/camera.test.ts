import { BinaryBitmap, HybridBinarizer, RGBLuminanceSource } from "@zxing/library";
import { describe, expect, it } from "vitest";
import { cameraConstraints, cameraFailureText, isConstraintFailure, loadDecoder } from "./camera";

/** An EAN-13 code as a grey picture: quiet zone, guards, L/G parity by the first digit, R codes. */
function ean13Picture(code: string, module = 3, height = 60) {
  const L = ["0001101", "0011001", "0010011", "0111101", "0100011", "0110001", "0101111", "0111011", "0110111", "0001011"];
  const R = L.map((c) => [...c].map((b) => (b === "0" ? "1" : "0")).join(""));
  const G = R.map((c) => [...c].reverse().join(""));
  const parity =
    ["LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"][Number(code[0])] ?? "";
  let bits = "101";
  for (let i = 1; i <= 6; i++) bits += (parity[i - 1] === "L" ? L : G)[Number(code[i])] ?? "";
  bits += "01010";
  for (let i = 7; i <= 12; i++) bits += R[Number(code[i])] ?? "";
  bits += "101";
  const width = (bits.length + 20) * module;
  const pixels = new Uint8ClampedArray(width * height).fill(255);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < bits.length * module; x++) {
      if (bits[Math.floor(x / module)] === "1") pixels[y * width + 10 * module + x] = 0;
    }
  }
  return new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(pixels, width, height)));
}

describe("barcode decoding", () => {
  it.each(["8991000000072", "8991001399939"])("the scanner's reader decodes EAN-13 %s from a picture", async (code) => {
    const reader = await loadDecoder();
    expect(reader.decodeBitmap(ean13Picture(code)).getText()).toBe(code);
  });
});

describe("camera rules", () => {
  it("asks for the chosen camera, else the one facing away, at 1280×720 ideally, without sound", () => {
    expect(cameraConstraints("cam-2")).toEqual({
      audio: false,
      video: { deviceId: { exact: "cam-2" }, width: { ideal: 1280 }, height: { ideal: 720 } },
    });
    expect(cameraConstraints("").video).toMatchObject({ facingMode: "environment" });
  });

  const named = (name: string, message = "") => Object.assign(new Error(message), { name });
  it.each([
    [named("OverconstrainedError"), true],
    [named("ConstraintNotSatisfiedError"), true],
    [new Error("Invalid constraint"), true],
    [new Error("constraint is INVALID here"), true],
    [named("NotFoundError", "no device"), false],
  ])("constraint refusal %#", (failure, expected) => expect(isConstraintFailure(failure)).toBe(expected));

  it.each([
    [named("NotAllowedError"), "Izin kamera ditolak. Izinkan kamera untuk Sarivo POS melalui pengaturan sistem."],
    [named("SecurityError"), "Izin kamera ditolak. Izinkan kamera untuk Sarivo POS melalui pengaturan sistem."],
    [named("NotReadableError", "busy"), "Kamera tidak dapat dibuka: busy"],
    [named("NotFoundError"), "Kamera tidak dapat dibuka: perangkat tidak tersedia"],
  ])("failure text %#", (failure, expected) => expect(cameraFailureText(failure)).toBe(expected));
});
