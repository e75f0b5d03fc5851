/** The messaging screen (to come: this stand-in keeps the route and its lazy chunk in place). */
import { Placeholder } from "../../shell/Placeholder";

export function MessagesPage() {
  return <Placeholder title="Messages" />;
}
