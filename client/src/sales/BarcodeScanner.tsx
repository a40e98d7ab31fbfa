// "Scan Barcode": the live camera picture; the first non-empty code ends the
// scan and goes into the product search box. Closing stops every track.
import { useEffect, useRef, useState } from "react";
import { useShellActions } from "../shell/context";
import { cameraFailureText, chosenCamera, decodeFrames, openCamera, stopStream } from "./camera";
import { useCounter } from "./useCounter";
import { DialogHeader } from "../shell/ui";

const hint = "Arahkan barcode produk ke dalam kotak. Produk akan dicari otomatis setelah barcode terbaca.";

export function BarcodeScanner() {
  const counter = useCounter();
  const actions = useShellActions();
  const video = useRef<HTMLVideoElement>(null);
  const [error, setError] = useState("");
  const close = () => actions.closeDialog("barcodeScanner");

  useEffect(() => {
    let stream: MediaStream | null = null;
    let stopDecoding: (() => void) | null = null;
    let over = false;
    const finish = () => {
      over = true;
      stopDecoding?.();
      stopStream(stream);
    };
    (async () => {
      try {
        stream = await openCamera(chosenCamera());
        if (over || !video.current) return finish();
        const controls = await decodeFrames(stream, video.current, (code) => {
          if (over) return;
          finish();
          actions.closeDialog("barcodeScanner");
          counter.setSearchText(code);
          actions.showNotice(`Barcode terbaca: ${code}`);
          actions.focusProductSearch();
        });
        stopDecoding = () => controls.stop();
        if (over) finish();
      } catch (failure) {
        if (!over) setError(cameraFailureText(failure));
        finish();
      }
    })();
    return finish;
  }, [actions, counter]);

  return (
    <div className="card dialog scanner" role="dialog" aria-modal="true" aria-labelledby="scanner-title">
      <DialogHeader id="scanner-title" title="Scan Barcode" onClose={close} closeLabel="Tutup scanner" />
      <div className="viewfinder">
        <video ref={video} muted playsInline />
        <span className="guide" aria-hidden="true" />
      </div>
      <p className={error ? "error" : "muted"} role={error ? "alert" : undefined}>
        {error || hint}
      </p>
    </div>
  );
}
