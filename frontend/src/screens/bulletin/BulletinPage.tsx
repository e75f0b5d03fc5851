/** The report card screen (to come: this stand-in keeps the route and its lazy chunk in place). */
import { Placeholder } from "../../shell/Placeholder";

export function BulletinPage() {
  return <Placeholder title="Bulletins" />;
}
