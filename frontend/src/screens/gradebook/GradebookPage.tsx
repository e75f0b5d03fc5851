/** The gradebook screen (to come: this stand-in keeps the route and its lazy chunk in place). */
import { Placeholder } from "../../shell/Placeholder";

export function GradebookPage() {
  return <Placeholder title="Notes" />;
}
