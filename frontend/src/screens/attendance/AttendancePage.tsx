/** The attendance (roll call) screen (to come: this stand-in keeps the route and its lazy chunk in place). */
import { Placeholder } from "../../shell/Placeholder";

export function AttendancePage() {
  return <Placeholder title="Faire l'appel" />;
}
