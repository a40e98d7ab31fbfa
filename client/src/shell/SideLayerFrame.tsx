// The right-hand panel beside the cashier screen: the open layer's header
// (title, what the layer adds there, close button) and its screen.
import { X } from "lucide-react";
import { useShellActions, useShellState } from "./context";
import { layerCloseTitles, layerTitles } from "./layers";
import { useShellParts } from "./parts";
import { IconButton } from "./ui";

export function SideLayerFrame() {
  const actions = useShellActions();
  const { layerScreens, layerHeaders } = useShellParts();
  const layer = useShellState((s) => s.sideLayer);
  const opening = useShellState((s) => s.layerOpening);
  if (layer === null) return null;
  const title = layerTitles[layer];
  const Screen = layerScreens[layer];
  const Extra = layerHeaders[layer];
  return (
    <aside className="side-layer" aria-label={title}>
      <header>
        <h2>{title}</h2>
        <div className="layer-header-extra">{Extra && <Extra />}</div>
        <IconButton
          icon={X}
          size={18}
          label={`Tutup ${title}`}
          title={layerCloseTitles[layer] ?? `Tutup ${title}`}
          onClick={actions.closeSideLayers}
        />
      </header>
      <div className="side-layer-body">
        <Screen opening={opening} />
      </div>
    </aside>
  );
}
