// The rows a search field offers (products, customers): Up/Down move, Enter
// chooses, the mouse points and clicks without taking the focus from the
// field, and the active row stays in view.
import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";

/** The field's own keys while it shows rows; `choose` takes the active row. */
export function resultKeys(count: number, move: (step: 1 | -1) => void, choose: () => void) {
  return (event: KeyboardEvent<HTMLInputElement>) => {
    if (count === 0) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      move(event.key === "ArrowDown" ? 1 : -1);
    } else if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      choose();
    }
  };
}

export function ResultList<T>({
  items,
  active,
  label,
  id,
  keyOf,
  onPoint,
  onChoose,
  children,
}: {
  items: readonly T[];
  active: number;
  label: string;
  id?: string;
  keyOf: (item: T) => string;
  onPoint: (index: number) => void;
  onChoose: (item: T, index: number) => void;
  children: (item: T) => ReactNode;
}) {
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    list.current?.querySelector("[aria-selected='true']")?.scrollIntoView?.({ block: "nearest" });
  }, [active, items]);
  return (
    <ul className="results" id={id} role="listbox" ref={list} aria-label={label}>
      {items.map((item, index) => (
        <li
          key={`${keyOf(item)}#${index}`}
          role="option"
          aria-selected={index === active}
          className={index === active ? "active" : undefined}
          onMouseMove={() => index !== active && onPoint(index)}
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => onChoose(item, index)}
        >
          {children(item)}
        </li>
      ))}
    </ul>
  );
}
