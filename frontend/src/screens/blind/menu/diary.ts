/** The "Cahier de textes" section: the school days of the week, their lessons, then what was written for each. */
import type { DiaryResource, WeekResource } from "../../../core/records";
import { addDays, byStartDay, cut, dayKey, joinParts, speechText, spokenDay, spokenTime } from "./spoken";
import type { MenuData, MenuNode } from "./types";

export function contentNodes(resource: DiaryResource, prefix: string): MenuNode[] {
  const contents = resource?.contents ?? [];
  if (contents.length === 0) return [{ id: `${prefix}-0`, label: "Aucun contenu renseigné" }];
  return contents.map((content, index) => {
    const title = content.title || content.categoryText;
    const text = speechText(content.description);
    const label = title && text ? `${title}: ${cut(text, 100)}` : title || cut(text, 100) || "Contenu sans titre";
    return { id: `${prefix}-${index}`, label, detail: text || undefined, spellable: title || undefined };
  });
}

export function diaryDays(data: MenuData, resources: WeekResource[], monday: Date): MenuNode[] {
  const days = byStartDay(resources ?? []);
  const nodes: MenuNode[] = [];
  for (let i = 0; i < 5; i++) {
    const day = addDays(monday, i);
    const key = dayKey(day);
    const list = days.get(key) ?? [];
    const spoken = spokenDay(day);
    const count = list.length;
    nodes.push({
      id: "cahier-" + key,
      label: count > 0 ? `${spoken}, ${count} séance${count > 1 ? "s" : ""}` : `${spoken}, aucune séance`,
      spellable: spoken,
      children:
        count > 0
          ? list.map(({ item, start }, index): MenuNode => {
              const id = `cahier-${key}-${index}`;
              const subject = item.subject?.name ?? "";
              return {
                id,
                label: joinParts([subject || "Sans matière", item.groups.join(", "), spokenTime(start)], ", "),
                spellable: subject || undefined,
                // Without a diary entry of its own the lesson has nothing to read.
                loader: item.hasResource && item.id ? async () => contentNodes(await data.fetchResourceContent(item.id), id) : undefined,
              };
            })
          : undefined,
    });
  }
  return nodes;
}

export const loadDiary = (data: MenuData, monday: Date) => async (): Promise<MenuNode[]> =>
  diaryDays(data, await data.fetchResources(dayKey(monday), dayKey(addDays(monday, 4))), monday);
