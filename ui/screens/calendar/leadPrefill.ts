// Reading a lead into the booking form: the path, the failure texts and the rules that refuse a lead.
import { CrmRequestError, failureText } from '../../shared/useCrm';
import type { BookingPrefill } from './calendarTypes';

type PrefillLead = NonNullable<BookingPrefill['lead']>;

export type LeadSource = 'WAITING' | 'DEEP_LINK';

export interface LeadRecord extends PrefillLead {
  appointmentId: string | null;
  stage: string;
}

export const leadPath = (id: string) => `/partner/native-crm/leads/${encodeURIComponent(id)}`;

/** The text of a lead that could not be read. */
export function leadLoadFailure(source: LeadSource, failure: unknown): string {
  if (source === 'DEEP_LINK') return 'Не удалось найти обращение в этом СТО';
  return failure instanceof CrmRequestError ? 'Не удалось найти заявку этого СТО' : failureText(failure, 'Ошибка загрузки заявки');
}

/** The lead for the form, or the text that says why it cannot be booked. */
export function leadPrefill(lead: LeadRecord, source: LeadSource): PrefillLead | string {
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
