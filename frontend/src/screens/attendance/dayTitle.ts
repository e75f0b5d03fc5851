/** "Lundi 9 Mars": weekday, day number and month in French, each word with a capital. */
export function dayTitle(day: Date): string {
  return day
    .toLocaleDateString("fr-FR", { weekday: "long", day: "numeric", month: "long" })
    .split(" ")
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(" ");
}
