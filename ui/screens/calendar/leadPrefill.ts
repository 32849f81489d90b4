// Reading a lead into the booking form.
import { CrmRequestError, crmJson, failureText } from '../../shared/useCrm';
import type { BookingPrefill } from './calendarTypes';

type PrefillLead = NonNullable<BookingPrefill['lead']>;

interface LeadRecord extends PrefillLead {
  appointmentId: string | null;
  stage: string;
}

/** The lead for the form, or the error text to show. */
export async function loadLeadPrefill(id: string, source: 'WAITING' | 'DEEP_LINK'): Promise<PrefillLead | string> {
  let lead: LeadRecord;
  try {
    lead = await crmJson<LeadRecord>(`/partner/native-crm/leads/${encodeURIComponent(id)}`);
  } catch (failure) {
    if (source === 'DEEP_LINK') return 'Не удалось найти обращение в этом СТО';
    return failure instanceof CrmRequestError ? 'Не удалось найти заявку этого СТО' : failureText(failure, 'Ошибка загрузки заявки');
  }
  const closed = lead.stage === 'WON' || lead.stage === 'LOST';
  if (source === 'WAITING' && (lead.appointmentId || closed)) return 'Заявка уже записана или закрыта';
  if (lead.appointmentId) return 'Обращение уже связано с записью';
  if (closed) return 'Обращение закрыто';
  return {
    id: lead.id,
    name: lead.name,
    phone: lead.phone,
    carLabel: lead.carLabel,
    subject: lead.subject,
    notes: lead.notes,
    customerId: lead.customerId,
    vehicleId: lead.vehicleId,
  };
}
