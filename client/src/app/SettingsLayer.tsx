// "Pengaturan POS": how a product enters the cart, printer and drawer test,
// scanner camera, paper width, theme, full screen, hotkeys, and updates.
// Every choice applies at once and stays in the web view's storage.
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { failureTextOr } from "../core/failure";
import { readLocal, writeLocal } from "../core/webStorage";
import { paperKey, paperOptions, storedPaper } from "../receipts/layout";
import { PrinterSelect } from "../receipts/PrinterDialog";
import { openCashDrawer, printingOf } from "../receipts/printing";
import { chooseCamera, listCameras, type CameraList } from "../sales/camera";
import { addModeKey } from "../sales/counter";
import { entryOf, hotkeyRows } from "../shell/commandCatalogue";
import { useShellActions, useShellInstance, useShellState } from "../shell/context";
import type { LayerScreenProps } from "../shell/layers";
import type { ThemeMode } from "../shell/settings";

/** The hotkey list: the key caps and words of the commands' own entries. */
export const hotkeys: [string, string][] = hotkeyRows();

const addModes = [
  { mode: "direct", title: "Langsung masuk cart", hint: "Gunakan jumlah 1 dan harga bawaan produk." },
  { mode: "edit", title: "Tampilkan edit produk", hint: "Atur jumlah, satuan, harga, diskon, SN, dan kedaluwarsa dahulu." },
];

export function SettingsLayer({ opening }: LayerScreenProps) {
  const shell = useShellInstance();
  const actions = useShellActions();
  const printing = printingOf(shell);
  const printer = useStore(printing.store, (p) => p.printer);
  const themeMode = useShellState((s) => s.themeMode);
  const fullScreen = useShellState((s) => s.fullScreen);
  const appVersion = useShellState((s) => s.appVersion);
  const checking = useShellState((s) => s.updateChecking);
  const installing = useShellState((s) => s.updateInstalling);
  const [mode, setMode] = useState(readLocal(addModeKey) === "edit" ? "edit" : "direct");
  const [paper, setPaper] = useState(storedPaper());
  const [cameras, setCameras] = useState<CameraList>({ cameras: [], chosen: "" });

  const readCameras = async (prompt: boolean) => {
    try {
      const list = await listCameras(prompt);
      setCameras(list);
      if (list.notice) actions.showNotice(list.notice);
    } catch (failure) {
      actions.showNotice(failureTextOr(failure, "Gagal membaca kamera."));
    }
  };
  // Each opening lists the printers and the cameras (without asking for the camera).
  useEffect(() => {
    void printing.reloadPrinters();
    void (async () => {
      try {
        setCameras(await listCameras(false));
      } catch (failure) {
        actions.showNotice(failureTextOr(failure, "Gagal membaca kamera."));
      }
    })();
  }, [printing, actions, opening]);

  return (
    <div className="settings-layer">
      <section>
        <h3>Saat produk dipilih dari daftar produk atau hasil pencarian:</h3>
        <div className="choices">
          {addModes.map((m) => (
            <button
              key={m.mode}
              type="button"
              className={mode === m.mode ? "choice active" : "choice"}
              aria-pressed={mode === m.mode}
              onClick={() => {
                writeLocal(addModeKey, m.mode);
                setMode(m.mode);
              }}
            >
              <strong>{m.title}</strong>
              <small>{m.hint}</small>
            </button>
          ))}
        </div>
      </section>
      <section>
        <PrinterSelect name="settings-printer" />
        <div className="actions">
          <button type="button" onClick={() => void printing.reloadPrinters()}>
            Muat ulang
          </button>
          <button
            type="button"
            disabled={printer === ""}
            onClick={async () => {
              try {
                await openCashDrawer(printer);
                actions.showNotice("Tes cash drawer berhasil.");
              } catch (failure) {
                actions.showNotice(failureTextOr(failure, "Tes cash drawer gagal."));
              }
            }}
          >
            Tes drawer
          </button>
        </div>
      </section>
      <section>
        <label>
          Kamera scanner
          <select
            name="camera"
            value={cameras.chosen}
            onChange={(e) => {
              chooseCamera(e.target.value);
              setCameras((c) => ({ ...c, chosen: e.target.value }));
            }}
          >
            <option value="">Pilih otomatis</option>
            {cameras.cameras.map((c) => (
              <option key={c.deviceId} value={c.deviceId}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <div className="actions">
          <button type="button" onClick={() => void readCameras(true)}>
            Muat ulang
          </button>
          <button type="button" onClick={() => actions.openDialog("barcodeScanner")}>
            Uji kamera
          </button>
        </div>
      </section>
      <section>
        <label>
          Ukuran kertas struk
          <select
            name="paper"
            value={paper}
            onChange={(e) => {
              writeLocal(paperKey, e.target.value);
              setPaper(e.target.value);
            }}
          >
            {paperOptions.map((p) => (
              <option key={p.code} value={p.code}>
                {p.label}
              </option>
            ))}
          </select>
        </label>
      </section>
      <section>
        <label>
          Tema tampilan
          <select name="theme" value={themeMode} onChange={(e) => actions.setThemeMode(e.target.value as ThemeMode)}>
            <option value="light">Terang</option>
            <option value="dark">Gelap</option>
            <option value="system">Ikuti sistem</option>
          </select>
          <small className="muted">Mode sistem mengikuti tema Windows atau Linux secara otomatis.</small>
        </label>
      </section>
      <section>
        <h3>Mode layar penuh</h3>
        <small className="muted">Sementara untuk sesi ini · {entryOf("fullscreen.toggle").keys}.</small>
        <button type="button" onClick={() => void actions.toggleFullScreen()}>
          {fullScreen ? "Keluar fullscreen" : "Aktifkan fullscreen"}
        </button>
      </section>
      <section>
        <h3>Hotkey kasir</h3>
        <dl className="hotkeys">
          {hotkeys.map(([key, label]) => (
            <div key={key}>
              <dt>
                <kbd className="key-cap">{key}</kbd>
              </dt>
              <dd>{label}</dd>
            </div>
          ))}
        </dl>
      </section>
      <section>
        <h3>Pembaruan aplikasi</h3>
        <p>
          Versi terpasang <strong data-app-version>{appVersion !== "" ? `v${appVersion}` : "—"}</strong>
        </p>
        <button type="button" disabled={checking || installing} onClick={() => void actions.runUpdateCheck(true)}>
          {checking ? "Memeriksa…" : "Cek pembaruan"}
        </button>
      </section>
    </div>
  );
}
