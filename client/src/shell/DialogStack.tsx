// The open dialogs, back to front, each on its own dimmed backdrop.
import { useShellActions, useShellState } from "./context";
import { dialogRows, inDrawingOrder, overlayDialogs } from "./dialogs";
import { useShellParts } from "./parts";

export function DialogStack({ overlay = false }: { overlay?: boolean }) {
  const actions = useShellActions();
  const { dialogViews } = useShellParts();
  const open = useShellState((s) => s.dialogs);
  const signedIn = useShellState((s) => s.session !== null);
  return (
    <>
      {inDrawingOrder(open)
        // Signed out, only an update offer is shown (over the sign-in view).
        .filter((id) => overlayDialogs.has(id) === overlay && (signedIn || id === "updateAvailable"))
        .map((id) => {
          const View = dialogViews[id];
          const closes = dialogRows.get(id)?.closesOnBackdrop === true;
          return (
            <div
              key={id}
              className={overlay ? "backdrop overlay" : "backdrop"}
              data-dialog={id}
              onClick={(e) => {
                if (closes && e.target === e.currentTarget) actions.run("dialog.close", id);
              }}
            >
              <View />
            </div>
          );
        })}
    </>
  );
}
