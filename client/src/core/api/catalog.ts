// Products: search, the desktop catalog, details, last prices, cart correction.
import { readAnswer, readOptional, recordsOf, unreadable } from "../envelope";
import { StoreFailure } from "../failure";
import type { ApiResponse, CatalogStored } from "../host";
import { exchange, readExchange } from "../http";
import type { CatalogCache } from "../platform";
import type { Session } from "../session";
import { isRecord, text } from "../wire";
import { callApi, callApiVia, encodeForm, idempotencyKey, sendForm, type Field } from "../transport";
import type { Id } from "../types";

/** Query fields, leaving out the optional ones whose value is empty or zero. */
function present(fields: [string, Id | null | undefined][]): Field[] {
  return fields
    .filter(([, v]) => v !== undefined && v !== null && text(v) !== "" && text(v) !== "0")
    .map(([k, v]) => [k, text(v)]);
}

export async function apiSearchProducts(
  session: Session,
  term: string,
  warehouseId?: Id | null,
  customerId?: Id | null,
): Promise<Record<string, unknown>[]> {
  const query: Field[] = [
    ["term", term],
    ["catg", "0"],
    ["limit", "10"],
    ...present([
      ["warehouse_id", warehouseId],
      ["customer_id", customerId],
    ]),
  ];
  return recordsOf(await callApi(session, `/go-api/pos/products?${encodeForm(query)}`));
}

const desktopProductsPath = (warehouseId: Id) =>
  `/go-api/pos/desktop/products?warehouse_id=${encodeURIComponent(text(warehouseId))}`;

export async function apiGetDesktopProducts(session: Session, warehouseId: Id): Promise<unknown[]> {
  const answer = await callApi(session, desktopProductsPath(warehouseId));
  return Array.isArray(answer) ? answer : [];
}

/**
 * apiGetDesktopProducts where the host keeps the list: a list answer goes
 * into the local store as `where` names it, never through the page, and this
 * gives what was stored; an answer that is no list stores nothing and gives
 * null (an empty list). Refusals fail, and resend, as apiGetDesktopProducts'.
 */
export function apiStoreDesktopProducts(
  session: Session,
  warehouseId: Id,
  cache: CatalogCache,
  where: { db: string; scope: string },
): Promise<CatalogStored | null> {
  return callApiVia(session, desktopProductsPath(warehouseId), {}, async (url, options) => {
    const request = { url, method: options.method ?? "GET", headers: options.headers ?? {}, body: options.body ?? null };
    const answer = await exchange(() => cache.fetchInto(request, where.db, where.scope, text(warehouseId)));
    if (!isRecord(answer)) throw new StoreFailure("unreadable", "", 0, true);
    if ("digest" in answer) return answer as CatalogStored;
    readExchange(answer as ApiResponse);
    return null;
  });
}

export async function apiSetProductFeatured(session: Session, productId: Id, featured: boolean): Promise<void> {
  const id = text(productId);
  const answer = await sendForm(
    session,
    `/go-api/pos/desktop/products/${encodeURIComponent(id)}/featured`,
    [["featured", featured ? "1" : "0"]],
    {
      method: "PATCH",
      key: idempotencyKey(`desktop-product-featured-${id}-${featured}-`),
    },
  );
  readAnswer(answer, { accept: "any", statusRefuses: true, fallback: "Gagal mengubah Featured." });
}

export async function apiGetProductDetail(
  session: Session,
  productId: Id,
  warehouseId?: Id | null,
  customerId?: Id | null,
): Promise<Record<string, unknown>> {
  const query: Field[] = [
    ["product_id", text(productId)],
    ["include_history", "0"],
    ...present([
      ["warehouse_id", warehouseId],
      ["customer_id", customerId],
    ]),
  ];
  const reading = { accept: "status", textFrom: ["message"], fallback: "Detail produk tidak ditemukan." } as const;
  let body: unknown;
  try {
    body = await callApi(session, `/go-api/pos/product-detail?${encodeForm(query)}`);
  } catch (failure) {
    // A 2xx body that is not JSON is no detail, not a parser's words.
    if (answeredOk(failure) && failure.kind === "unreadable") throw unreadable(null, reading);
    throw failure;
  }
  const answer = readAnswer(body, reading);
  if (isRecord(answer.item)) return answer.item;
  throw unreadable(answer, reading);
}

/** The store answered 2xx, with a body that refuses or cannot be read. */
function answeredOk(failure: unknown): failure is StoreFailure {
  return failure instanceof StoreFailure && failure.status >= 200 && failure.status < 300;
}

export async function apiGetProductLastPrices(session: Session, productId: Id, customerId?: Id | null): Promise<unknown[]> {
  if (customerId === undefined || customerId === null || text(customerId) === "") return [];
  const answer = await callApi(
    session,
    `/go-api/pos/product-last-prices?${encodeForm([
      ["product_id", text(productId)],
      ["customer_id", text(customerId)],
    ])}`,
  );
  // Prices the store does not give are none to show.
  const prices = readOptional(answer, { accept: "status" })?.last_prices;
  return Array.isArray(prices) ? prices : [];
}

/**
 * The store's correction entries. How an answer that is no success reads is
 * the caller's: as a failure ("fails": the check before payment and F5 must
 * not pass on stale stock), or as no entries ("none": adding a product).
 */
export async function apiCorrectCart(
  session: Session,
  productIds: Id[],
  warehouseId?: Id | null,
  notSuccess: "fails" | "none" = "fails",
): Promise<unknown[]> {
  if (productIds.length === 0) return [];
  try {
    return await correctionEntries(session, productIds, warehouseId);
  } catch (failure) {
    if (notSuccess === "none" && answeredOk(failure)) return [];
    throw failure;
  }
}

async function correctionEntries(session: Session, productIds: Id[], warehouseId?: Id | null): Promise<unknown[]> {
  // A read sent as a POST: it goes over a kept connection, a round trip where a new one costs three.
  const answer = await callApi(session, "/go-api/pos/cart-correction", {
    method: "POST",
    repeatable: true,
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      warehouse_id: warehouseId === undefined || warehouseId === null || text(warehouseId) === "" ? null : warehouseId,
      items: productIds.map((id) => ({ product_id: id })),
    }),
  });
  const reading = { accept: "status", fallback: "Koreksi cart gagal." } as const;
  const record = readAnswer(answer, reading);
  if (Array.isArray(record.items)) return record.items;
  throw unreadable(record, reading);
}
