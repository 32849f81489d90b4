// The support desk of the administration panel: the greeting block, then the desk.
import '../../../styles/support-admin.css';
import { GreetingBlock } from './GreetingBlock';
import { ThreadChat } from './ThreadChat';
import { ThreadList } from './ThreadList';
import { useExclusiveWrite } from './useExclusiveWrite';
import { useSupportDesk } from './useSupportDesk';

export default function SupportAdmin() {
  const write = useExclusiveWrite();
  const desk = useSupportDesk();
  return (
    <div className="support-admin-wrap">
      <GreetingBlock write={write} />
      <section id="support-admin" className="support-admin" aria-label="Техподдержка">
        <ThreadList
          threads={desk.visible}
          shownId={desk.shown?.id ?? null}
          query={desk.query}
          onQuery={desk.setQuery}
          onSelect={desk.select}
        />
        <ThreadChat thread={desk.shown} write={write} onAnswered={desk.putThread} />
      </section>
    </div>
  );
}
